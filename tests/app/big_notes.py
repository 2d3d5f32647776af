#!/usr/bin/env python3
"""Big notes in the memo, as a user meets them: a key typed into a few MiB of notes
reaches the text and the word wrap, and a single unbroken line (a pasted line of data)
shows, wrapped over many display lines. A wide memo carries the program's own
word-break procedure.

Input goes through xdotool; the memo is looked at with the probe. Every wait is
bounded."""
import os
import random
import sys

from desktop import CAPTION, NOTES, check, exit_from_tray, main, open_notes_window, start_program

WORDS = ("meeting call Anna about the invoice tomorrow ticket 12:30 - remember to send draft "
         "review of budget, quarterly report: follow up (urgent) done").split()


def notes_of(size):
    """Paragraphs of words that wrap, CR LF between them, exactly size bytes."""
    rng = random.Random(21)
    parts, total = [], 0
    while total < size:
        line = (" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 60))) + "\r\n").encode()
        parts.append(line)
        total += len(line)
    return b"".join(parts)[:size - 2] + b"\r\n"


def layout(session, pid, min_length, timeout_ms):
    ok, line = session.probe("layout", CAPTION, pid, str(min_length), str(timeout_ms))
    check(ok, f"the memo did not hold {min_length} characters within {timeout_ms} ms ({line})")
    wide, own, length, lines = (int(w) for w in line.split())
    check(own == wide, f"a {'wide' if wide else 'ANSI'} memo with{'' if own else 'out'} "
          "the program's own word breaking")
    return length, lines


def run_test(session, args, notes_dir, step):
    notes_path = os.path.join(notes_dir, NOTES)

    # A key into 4 MiB of notes.
    text = notes_of(4 << 20)
    with open(notes_path, "wb") as f:
        f.write(text)
    program, pid = start_program(session, args, notes_dir, "program-big.log")
    open_notes_window(session, pid, step)
    length, lines = layout(session, pid, len(text), 120000)
    check(length == len(text), f"the memo holds {length} characters, not {len(text)}")
    paragraphs = text.count(b"\r\n") + 1
    check(lines > paragraphs, f"{lines} display lines for {paragraphs} paragraphs: no word wrap")
    step(f"4 MiB shown: {lines} display lines")
    session.xdotool("key", "ctrl+End")
    session.xdotool("type", "--delay", "50", "xy")
    length, _ = layout(session, pid, len(text) + 2, 60000)
    check(length == len(text) + 2, f"{length} characters after two keys, not {len(text) + 2}")
    step("two keys typed at the end reached the text")
    # Ending saves the 4 MiB and takes the big memo down (bounded generously for load).
    exit_from_tray(session, program, step, timeout=90)

    # One unbroken line.
    line = "".join(random.Random(22).choice("abcdefghijklmnopqrstuvwxyz0123456789")
                   for _ in range(32 << 10)).encode()
    with open(notes_path, "wb") as f:
        f.write(line)
    program, pid = start_program(session, args, notes_dir, "program-line.log")
    open_notes_window(session, pid, step)
    length, lines = layout(session, pid, len(line), 120000)
    check(length == len(line), f"the memo holds {length} characters, not {len(line)}")
    check(lines > len(line) // 200, f"an unbroken line of {len(line)} characters in {lines} lines")
    step(f"an unbroken line of 32 KiB shown in {lines} display lines")
    exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
