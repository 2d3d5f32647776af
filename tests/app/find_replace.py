#!/usr/bin/env python3
"""Find and Replace in the notes window, with the real keys in the test run's virtual
desktop: Ctrl+A selects all the notes; Ctrl+F opens the Find dialog, whose Find Next
selects the match (case, whole word, up and down, round the ends) or says "Cannot find";
F3 and Shift+F3 find the next and the previous match with the dialog closed; Ctrl+H's
Replace replaces a selected match and selects the next one; Replace All replaces every
match, and one Ctrl+Z brings them all back.

Keys and clicks go through xdotool; the memo, its selection and the dialogs are looked at
from outside with the probe. Every wait is bounded."""
import os
import sys

from desktop import (CAPTION, COMPANY_KEY, NOTES, check, exit_from_tray, main,
                     open_notes_window, start_program)

WAIT_MS = "10000"
FIND = "#32770:Find"
REPLACE = "#32770:Replace"

# (name, notes, caret keys, what, match case, whole word, up, the selection found or
# None for "Cannot find")
FIND_CASES = [
    ("down from the start", "one two one", ["ctrl+Home"], "one", False, False, False, (0, 3)),
    ("down past the caret", "one two one", ["ctrl+Home", "Right"], "one", False, False, False,
     (8, 11)),
    ("down round the end", "one two one", ["ctrl+End", "Left"], "one", False, False, False,
     (0, 3)),
    ("case ignored", "Alpha ALPHA", ["ctrl+Home", "Right"], "alpha", False, False, False,
     (6, 11)),
    ("case matched", "Alpha ALPHA alpha", ["ctrl+Home"], "alpha", True, False, False, (12, 17)),
    ("whole word", "cat concat cat", ["ctrl+Home", "Right"], "cat", False, True, False, (11, 14)),
    ("up", "ab ab ab", ["ctrl+End", "Left"], "ab", False, False, True, (3, 5)),
    ("up round the start", "ab xx ab", ["ctrl+Home", "Right"], "ab", False, False, True, (6, 8)),
    ("nothing found", "abc abc", ["ctrl+Home"], "abd", False, False, False, None),
    ("whole word, nothing found", "concatenate", ["ctrl+Home"], "cat", False, True, False, None),
]


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    # Notes far longer than the window, the word to find near their end.
    lines = [f"line {i}" for i in range(300)]
    lines[280] = "the needle line"
    long_notes = "\r\n".join(lines)
    with open(os.path.join(notes_dir, NOTES), "wb") as f:
        f.write(long_notes.encode())
    program, pid = start_program(session, args, notes_dir, "program.log")
    open_notes_window(session, pid, step)

    def expect_memo(text, after):
        ok, shown = session.probe("memo", CAPTION, pid, text.encode().hex(), WAIT_MS)
        check(ok, f"{after}: the memo holds {bytes.fromhex(shown)!r}, not {text!r}"
              if shown != "no memo" else f"{after}: no memo")

    def expect_selection(start, end, after):
        ok, line = session.probe("selection", CAPTION, pid, str(start), str(end), WAIT_MS)
        check(ok, f"{after}: the selection is {line}, not {start} {end}")

    def focus_memo():
        ok, line = session.probe("focus", CAPTION, pid, WAIT_MS)
        check(ok, f"the notes window is not in front with the memo focused ({line})")

    def set_notes(text):
        focus_memo()
        session.xdotool("key", "ctrl+a")
        session.xdotool("type", "--delay", "10", text)
        expect_memo(text, "after Ctrl+A and typing")

    def dialog(which, after):
        ok, line = session.probe("dialog", which.split(":", 1)[1], pid, WAIT_MS)
        check(ok, f"{after}: no {which} dialog")
        return line

    def click(which, text):
        ok, line = session.probe("button", which, text, pid)
        check(ok, f"no button {text!r} in {which}")
        session.xdotool("mousemove", *line.split(), "click", "1")

    def set_check(which, text, wanted):
        ok, line = session.probe("checked", which, text, pid)
        check(ok, f"no check box {text!r} in {which}")
        if (line == "1") != wanted:
            click(which, text)
            ok, line = session.probe("checked", which, text, pid)
            check(line == ("1" if wanted else "0"), f"{text!r} did not change on a click")

    def cannot_find(what, after):
        ok, text = session.probe("box-text", "Scrivlo 4.0", pid, WAIT_MS)
        check(ok and text == f'Cannot find "{what}"', f"{after}: the box says {text!r}")
        ok, text = session.probe("box", pid, WAIT_MS)
        check(ok, f"{after}: the box did not close on OK")

    def close_dialog(which):
        session.xdotool("key", "Escape")
        ok, line = session.probe("window", which.split(":", 1)[1], "hidden", WAIT_MS, pid)
        check(ok, f"the {which} dialog is still open after Esc ({line})")

    step("Find Next scrolls the match into view")
    focus_memo()
    session.xdotool("key", "ctrl+Home", "ctrl+f")
    dialog(FIND, "after Ctrl+F")
    session.xdotool("type", "--delay", "10", "needle")
    click(FIND, "Find Next")
    start = long_notes.index("needle")
    ok, line = session.probe("selection", CAPTION, pid, str(start), str(start + 6), WAIT_MS)
    check(ok, f"the selection is {line}, not {start} {start + 6}")
    first = int(line.split()[2])
    check(200 <= first <= 280, f"line 280 is found but the first line in sight is {first}")
    close_dialog(FIND)

    step("Ctrl+A selects all the notes")
    set_notes("select all of this")
    session.xdotool("key", "ctrl+Home", "ctrl+a")
    expect_selection(0, len("select all of this"), "after Ctrl+A")

    for name, notes, caret, what, match_case, whole_word, up, found in FIND_CASES:
        step(f"Find: {name}")
        set_notes(notes)
        session.xdotool("key", *caret)
        session.xdotool("key", "ctrl+f")
        dialog(FIND, f"{name}: after Ctrl+F")
        session.xdotool("key", "ctrl+a")
        session.xdotool("type", "--delay", "10", what)
        set_check(FIND, "Match Case", match_case)
        set_check(FIND, "Match Whole Word Only", whole_word)
        click(FIND, "Up" if up else "Down")
        click(FIND, "Find Next")
        if found:
            expect_selection(*found, name)
        else:
            cannot_find(what, name)
        close_dialog(FIND)

    step("F3 and Shift+F3 with the dialog closed")
    set_notes("x one x one x")
    session.xdotool("key", "ctrl+Home")
    session.xdotool("key", "ctrl+f")
    dialog(FIND, "after Ctrl+F")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "x")
    set_check(FIND, "Match Case", False)
    set_check(FIND, "Match Whole Word Only", False)
    click(FIND, "Down")
    click(FIND, "Find Next")
    expect_selection(0, 1, "Find Next")
    close_dialog(FIND)
    focus_memo()
    for key, selection in [("F3", (6, 7)), ("F3", (12, 13)), ("F3", (0, 1)),
                           ("shift+F3", (12, 13)), ("shift+F3", (6, 7))]:
        session.xdotool("key", key)
        expect_selection(*selection, f"after {key}")

    step("Replace: a selected match is replaced and the next one selected")
    set_notes("red green red blue")
    session.xdotool("key", "ctrl+Home")
    session.xdotool("key", "ctrl+h")
    dialog(REPLACE, "after Ctrl+H")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "red")
    session.xdotool("key", "Tab")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "pink")
    set_check(REPLACE, "Match Case", False)
    set_check(REPLACE, "Match Whole Word Only", False)
    click(REPLACE, "Find Next")
    expect_selection(0, 3, "Find Next in the Replace dialog")
    click(REPLACE, "Replace")
    expect_memo("pink green red blue", "after Replace")
    expect_selection(11, 14, "after Replace")

    step("Replace All, then one Ctrl+Z")
    click(REPLACE, "Replace All")
    expect_memo("pink green pink blue", "after Replace All")
    close_dialog(REPLACE)
    set_notes("a cat, a concat, a cat")
    session.xdotool("key", "ctrl+h")
    dialog(REPLACE, "after Ctrl+H")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "cat")
    session.xdotool("key", "Tab")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "dog")
    set_check(REPLACE, "Match Whole Word Only", True)
    click(REPLACE, "Replace All")
    expect_memo("a dog, a concat, a dog", "after Replace All of whole words")
    close_dialog(REPLACE)
    focus_memo()
    session.xdotool("key", "ctrl+z")
    expect_memo("a cat, a concat, a cat", "after one Ctrl+Z")

    step("Replace All with nothing to replace")
    session.xdotool("key", "ctrl+h")
    dialog(REPLACE, "after Ctrl+H")
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "--delay", "10", "bird")
    click(REPLACE, "Replace All")
    cannot_find("bird", "Replace All of a missing text")
    close_dialog(REPLACE)
    expect_memo("a cat, a concat, a cat", "after Replace All found nothing")

    step("Find and Replace All beyond the code page, the texts pasted as Unicode")

    def paste(text):
        ok, line = session.probe("put-text", text.encode().hex())
        check(ok, f"the clipboard did not take {text!r} ({line})")
        session.xdotool("key", "ctrl+a", "ctrl+v")

    def expect_wide_memo(text, after):
        ok, shown = session.probe("memo-utf8", CAPTION, pid, text.encode().hex(), WAIT_MS)
        check(ok, f"{after}: the memo holds {bytes.fromhex(shown).decode(errors='replace')!r}"
              f", not {text!r}" if shown != "no memo" else f"{after}: no memo")

    greek = "Καλημέρα κόσμε, καλημέρα 日本"
    focus_memo()
    paste(greek)
    expect_wide_memo(greek, "after pasting Greek and Japanese notes")
    session.xdotool("key", "ctrl+End", "ctrl+f")
    dialog(FIND, "after Ctrl+F over Greek notes")
    paste("ΚΑΛΗΜΈΡΑ")
    set_check(FIND, "Match Case", False)
    set_check(FIND, "Match Whole Word Only", False)
    click(FIND, "Down")
    click(FIND, "Find Next")
    expect_selection(0, 8, "Find Next of a Greek word in capitals, round from the end")
    close_dialog(FIND)
    focus_memo()
    session.xdotool("key", "ctrl+h")
    dialog(REPLACE, "after Ctrl+H over Greek notes")
    paste("日本")
    session.xdotool("key", "Tab")
    paste("Ωμέγα")
    click(REPLACE, "Replace All")
    expect_wide_memo("Καλημέρα κόσμε, καλημέρα Ωμέγα", "after Replace All of Japanese by Greek")
    close_dialog(REPLACE)

    exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
