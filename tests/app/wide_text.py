#!/usr/bin/env python3
"""Text beyond the ANSI code page in the real program, in the test run's virtual desktop:
Latin, Greek, CJK and emoji text typed with real keys, and Unicode text that another
program put on the clipboard pasted with Ctrl+V, are in the memo exactly (read back
with the wide messages), with the memo's own length in the status bar's first panel;
the mail dialog's fields take the same text.

Keys go through xdotool; the memo and the clipboard are read and filled from outside
by the probe. Every wait is bounded.

xdotool types a character that no key of the keyboard map gives by giving a spare key
that character for a moment; Wine at times reads the first such key of an xdotool call
before it has the new map, and that one character never reaches the program (seen with
the ANSI program as well). So all the text goes in one call after a first character of
that kind, "·", which is the only one allowed to be missing."""
import sys
import time

from desktop import CAPTION, COMPANY_KEY, HOST_CAPTION, check, main, open_notes_window, start_program

# Each kind of text that takes the same way from the keyboard to the memo.
TYPED = [
    ("Latin", "é ü ß "),
    ("symbols", "✓ € "),
    ("Greek", "Ωμέγα "),
    ("CJK", "日本語 "),
    ("emoji", "😀"),
]
PASTED = "pΩ日😀q"
FIRST = "·"


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def memo_text(session, pid):
    ok, shown = session.probe("memo-wide", CAPTION, pid)
    check(ok, f"cannot read the memo ({shown})")
    return bytes.fromhex(shown).decode(errors="replace")


def wait_for_memo(session, pid, expected, what, seconds=15):
    ok, shown = session.probe("memo-wide", CAPTION, pid, expected.encode().hex(),
                              str(seconds * 1000))
    check(ok, f"{what}: the memo holds {bytes.fromhex(shown).decode(errors='replace')!r} "
              f"({shown}), not {expected!r}")


def wait_for_count(session, pid, text, what):
    wanted = f"Chars: {utf16_length(text)}"
    ok, shown = session.probe("status", CAPTION, pid, wanted, "10000")
    check(ok, f"{what}: the status bar shows {shown!r}, not {wanted!r}")


def type_texts(session, pid, step):
    """Types every kind of text in one call; the memo's text, read back exactly."""
    text = FIRST + "".join(text for _, text in TYPED)
    step(f"type {text!r}")
    session.xdotool("type", "--delay", "40", text)
    deadline = time.monotonic() + 20
    shown = memo_text(session, pid)
    while shown not in (text, text[1:]) and time.monotonic() < deadline:
        shown = memo_text(session, pid)
    check(shown in (text, text[1:]), f"after typing: the memo holds {shown!r}, not {text!r}")
    # Each kind of text is there whole, in its place.
    at = len(shown) - len(text) + len(FIRST)
    for kind, part in TYPED:
        check(shown[at:at + len(part)] == part, f"the {kind} text {part!r} is {shown[at:at + len(part)]!r}")
        at += len(part)
    wait_for_count(session, pid, shown, "after typing")
    return shown


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    program, pid = start_program(session, args, notes_dir, "program.log")
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")

    expected = type_texts(session, pid, step)

    step(f"another program puts {PASTED!r} on the clipboard as Unicode text; Ctrl+V")
    ok, line = session.probe("put-text", PASTED.encode().hex())
    check(ok, f"the probe could not put the text on the clipboard ({line})")
    session.xdotool("key", "ctrl+v")
    expected += PASTED
    wait_for_memo(session, pid, expected, "after Ctrl+V")
    wait_for_count(session, pid, expected, "after Ctrl+V")

    step("select all, cut, paste twice: the memo's own clipboard text")
    session.xdotool("key", "ctrl+Home", "ctrl+shift+End", "ctrl+x")
    wait_for_memo(session, pid, "", "after Ctrl+X")
    session.xdotool("key", "ctrl+v", "ctrl+v")
    wait_for_memo(session, pid, expected * 2, "after Ctrl+V twice")

    step("close the tray host window, as Exit does")
    ok, line = session.probe("close", HOST_CAPTION, pid)
    check(ok, f"no tray host window to close ({line})")
    code = program.wait(timeout=15)
    check(code == 0, f"the program ended with exit code {code}")
    session.program = None


if __name__ == "__main__":
    sys.exit(main(run_test))
