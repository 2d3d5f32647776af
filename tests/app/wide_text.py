#!/usr/bin/env python3
"""Text beyond the ANSI code page in the real program, in the test run's virtual desktop:
Latin, Greek, CJK and emoji text typed with real keys, and Unicode text that another
program put on the clipboard pasted with Ctrl+V, are in the memo exactly (read back
with the wide messages), with the memo's own length in the status bar's first panel,
and F5 stamps the locale's date and time: in the test prefix's own locale (code page
1252), in Japanese (932) and in Greek (1253).

Keys go through xdotool; the memo and the clipboard are read and filled from outside
by the probe. Every wait is bounded.

xdotool types a character that no key of the keyboard map gives by giving a spare key
that character for a moment; Wine at times reads such a key before it has the new map,
and that character never reaches the program (under load, one character or more in most
runs of 25). So the characters are typed one at a time, each awaited: one that arrives
as another character fails the test at once, one of which nothing arrives is typed
again, a few times at most."""
import os
import re
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, HOST_CAPTION, Failure, check, main, open_notes_window,
                     start_program, windows_path)

# Each kind of text that takes the same way from the keyboard to the memo.
TYPED = [
    ("Latin", "é ü ß "),
    ("symbols", "✓ € "),
    ("Greek", "Ωμέγα "),
    ("CJK", "日本語 "),
    ("emoji", "😀"),
]
PASTED = "pΩ日😀q"
ATTEMPTS = 4
# The locales the program runs in (None: the prefix's own) and the Time/Date stamp each
# gives.
LOCALES = [
    (None, r"\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [AP]M "),
    ("ja_JP.UTF-8", r"\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2} "),
    ("el_GR.UTF-8", r"\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [πμ]\.μ\. "),
]
INTERNATIONAL = r"HKCU\Control Panel\International"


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


def type_character(session, pid, before, character):
    """Types one character after the text `before`; the memo's text with it."""
    for attempt in range(1, ATTEMPTS + 1):
        if attempt > 1:
            print(f"  {character!r} did not arrive: typed again", flush=True)
        session.xdotool("type", character)
        deadline = time.monotonic() + 3
        shown = memo_text(session, pid)
        while shown == before and time.monotonic() < deadline:
            shown = memo_text(session, pid)
        if shown != before:
            check(shown == before + character,
                  f"typing {character!r} after {before!r} gave {shown!r} (attempt {attempt})")
            return shown
    raise Failure(f"{character!r} typed {ATTEMPTS} times never reached the memo after {before!r}")


def type_texts(session, pid, step):
    """Types every kind of text with real keys; the memo's text, read back exactly."""
    shown = ""
    for kind, text in TYPED:
        step(f"type {kind} text {text!r}")
        for character in text:
            shown = type_character(session, pid, shown, character)
    wait_for_count(session, pid, shown, "after typing")
    return shown


def start_in_locale(session, args, notes_dir, locale):
    """The program started in that locale (its own process only)."""
    env = session.env
    if locale:
        session.env = dict(env, LC_ALL=locale, LOCPATH=env["SCRIVLO_TEST_LOCPATH"])
    try:
        return start_program(session, args, notes_dir, f"program-{locale}.log")
    finally:
        session.env = env


def run_in_locale(session, args, notes_dir, step, locale, stamp):
    step(f"the program in the locale {locale or 'of the prefix'}")
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    program, pid = start_in_locale(session, args, notes_dir, locale)
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")

    expected = type_texts(session, pid, step)

    step("F5: the locale's date and time")
    session.xdotool("key", "F5")
    deadline = time.monotonic() + 10
    shown = memo_text(session, pid)
    while not re.fullmatch(re.escape(expected) + stamp, shown) and time.monotonic() < deadline:
        shown = memo_text(session, pid)
    check(re.fullmatch(re.escape(expected) + stamp, shown), f"after F5 the memo holds {shown!r}")
    expected = shown
    wait_for_count(session, pid, expected, "after F5")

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
    notes = os.path.join(notes_dir, "scrivlo.svl")
    if os.path.exists(notes):
        os.remove(notes)


def run_test(session, args, notes_dir, step):
    # A program started in another locale may rewrite the user's regional settings: they
    # are put back for the tests after this one.
    saved = os.path.join(args.artifacts, "international.reg")
    result = session.wine("reg", "export", INTERNATIONAL, windows_path(saved), "/y")
    check(result.returncode == 0, f"cannot keep the regional settings: {result.stderr}")
    try:
        for locale, stamp in LOCALES:
            run_in_locale(session, args, notes_dir, step, locale, stamp)
    finally:
        session.wine("reg", "import", windows_path(saved))


if __name__ == "__main__":
    sys.exit(main(run_test))
