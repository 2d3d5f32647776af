#!/usr/bin/env python3
"""Stamps leave the user's clipboard as it was, in the real program in the test run's
virtual desktop with the real clipboard: a word copied with Ctrl+C comes back with
Ctrl+V after each stamp key (F5, Ctrl+F6, F6); a picture that another program put on
the clipboard is still there after the stamps; the clipboard's sequence number does
not move on a stamp; a stamp replaces the selection, and one Ctrl+Z takes it back.

Keys go through xdotool; the memo and the clipboard are read from outside by the probe,
which is also the other program that puts the picture there. Every wait is bounded."""
import re
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, HOST_CAPTION, check, main, open_notes_window,
                     start_program)

WORD = b"word"
# The test prefix's locale is en-US: "12/22/2026 4:27:03 AM " and the like.
DATE_TIME = rb"\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [AP]M "
STAMP_KEYS = [
    ("F5", DATE_TIME),
    ("ctrl+F6", rb"-{32} " + DATE_TIME),
    ("F6", rb"-{46} "),
]


def memo_text(session, pid):
    ok, text = session.probe("memo", CAPTION, pid)
    check(ok, f"cannot read the memo ({text})")
    return bytes.fromhex(text)


def wait_for_memo(session, pid, pattern, what, seconds=10):
    """The memo's text once it matches the whole pattern."""
    deadline = time.monotonic() + seconds
    while True:
        shown = memo_text(session, pid)
        if re.fullmatch(pattern, shown, re.DOTALL) or time.monotonic() > deadline:
            break
    check(re.fullmatch(pattern, shown, re.DOTALL), f"{what}: the memo holds {shown!r}")
    return shown


def clipboard(session):
    """(sequence number, plain text or None, picture checksum or None)."""
    ok, line = session.probe("clipboard")
    words = line.split()
    check(ok and len(words) == 3, f"cannot read the clipboard ({line})")
    text = None if words[1] == "-" else b"" if words[1] == '""' else bytes.fromhex(words[1])
    return int(words[0]), text, None if words[2] == "-" else words[2]


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    program, pid = start_program(session, args, notes_dir, "program.log")
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")

    step("type a word, select it, Ctrl+C")
    before_copy = clipboard(session)
    session.xdotool("type", "--delay", "20", WORD.decode())
    wait_for_memo(session, pid, re.escape(WORD), "after typing")
    session.xdotool("key", "shift+Home", "ctrl+c", "End")
    deadline = time.monotonic() + 10
    while clipboard(session)[1] != WORD and time.monotonic() < deadline:
        pass
    copied = clipboard(session)
    check(copied[1] == WORD, f"after Ctrl+C the clipboard holds {copied[1]!r}, not {WORD!r}")
    check(copied[0] != before_copy[0], f"the sequence number {copied[0]} did not move on Ctrl+C")

    expected = re.escape(WORD)
    for key, stamp in STAMP_KEYS:
        step(f"{key}, then Ctrl+V")
        session.xdotool("key", key)
        wait_for_memo(session, pid, expected + stamp, f"after {key}")
        now = clipboard(session)
        check(now == copied, f"after {key} the clipboard is {now}, not {copied} as copied")
        session.xdotool("key", "ctrl+v")
        expected += stamp + re.escape(WORD)
        wait_for_memo(session, pid, expected, f"after {key} and Ctrl+V")

    step("select the last word, F5, Ctrl+Z")
    before = memo_text(session, pid)
    session.xdotool("key", *["shift+Left"] * len(WORD))
    session.xdotool("key", "F5")
    wait_for_memo(session, pid, re.escape(before[:-len(WORD)]) + DATE_TIME,
                  "after F5 over the selected word")
    session.xdotool("key", "ctrl+z")
    wait_for_memo(session, pid, re.escape(before), "after Ctrl+Z")
    check(clipboard(session) == copied, "the clipboard changed on a stamp over a selection")
    # The Undo leaves the word it brought back selected: the caret to the end.
    session.xdotool("key", "End")

    step("another program puts a picture on the clipboard; each stamp key")
    ok, checksum = session.probe("put-picture")
    check(ok, f"the probe could not put a picture on the clipboard ({checksum})")
    held = clipboard(session)
    check(held[2] == checksum and held[1] is None,
          f"the clipboard holds {held}, not the picture {checksum} alone")
    for key, stamp in STAMP_KEYS:
        before = memo_text(session, pid)
        session.xdotool("key", key)
        wait_for_memo(session, pid, re.escape(before) + stamp, f"after {key} with a picture")
        now = clipboard(session)
        check(now == held, f"after {key} the clipboard is {now}, not {held} with the picture")

    step("close the tray host window, as Exit does")
    ok, line = session.probe("close", HOST_CAPTION, pid)
    check(ok, f"no tray host window to close ({line})")
    code = program.wait(timeout=15)
    check(code == 0, f"the program ended with exit code {code}")
    session.program = None


if __name__ == "__main__":
    sys.exit(main(run_test))
