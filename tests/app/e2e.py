#!/usr/bin/env python3
"""The program as a person uses it, in the test run's Wine virtual desktop (1024x768,
with taskbar and tray): it starts with only its tray icon; a left click on the icon
opens "Scrivlo 4.0" with the notes file's text; typed text lands at the caret; Alt+F4
saves the notes and the auto-save switch; the tray menu's Exit saves the notes,
still modified since the typing, once more and ends the program.

Input goes through xdotool, as a mouse and a keyboard would give it; the program's
windows are looked at from outside with the probe (probe.cpp). Every wait is bounded.
A screenshot of the open window is kept in the artifacts directory."""
import os
import re
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, HOST_CAPTION, KEY, NOTES, TRAY_ICON, Failure, check,
                     exit_from_tray, file_state, hex_of, main, open_notes_window, open_tray_menu,
                     registry_value, start_program, window_fields, menu_item_height, MENU_BORDER,
                     MENU_SEPARATOR, wait_for_page)

# The notes file before the run, and what a person types into the window.
NOTES_BEFORE = b"first line\r\nsecond line"
TYPED = "Buy milk"
# The caret is at the start after loading; Return in the memo is a CR LF.
NOTES_AFTER = TYPED.encode() + b"\r\n" + NOTES_BEFORE


def run_test(session, args, notes_dir, step):
    # A clean slate in the registry, so that the value seen at the end is the program's.
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    check(session.wine("reg", "query", COMPANY_KEY).returncode != 0,
          f"{COMPANY_KEY} still exists after deleting it")

    notes_path = os.path.join(notes_dir, NOTES)
    with open(notes_path, "wb") as f:
        f.write(NOTES_BEFORE)

    step("start the program in a fresh directory")
    program, pid = start_program(session, args, notes_dir, "program.log")
    # It starts with nothing but its tray icon.
    ok, line = session.probe("window", HOST_CAPTION, "hidden", "0", pid)
    check(ok, f"the tray host window is visible at start-up ({line})")
    ok, line = session.probe("window", CAPTION, "hidden", "0", pid)
    check(ok, f"a window {CAPTION!r} is visible before the tray icon was clicked ({line})")

    step("left click on the tray icon")
    notes_window = open_notes_window(session, pid, step)
    left, top, right, bottom = notes_window["rect"]
    # Shown in the middle of the 1024x768 desktop.
    check(abs((left + right) - 1024) <= 2 and abs((top + bottom) - 768) <= 2,
          f"the notes window is not centred on the desktop: {notes_window['rect']}")

    ok, text = session.probe("memo", CAPTION, pid, hex_of(NOTES_BEFORE), "5000")
    check(ok, f"the memo shows {text!r} (hex), not the notes file's text {NOTES_BEFORE!r}")

    # The window is on the screen: its middle (the memo) no longer shows the desktop.
    shot = os.path.join(args.artifacts, "scrivlo.png")
    centre = ((left + right) // 2, (top + bottom) // 2)
    deadline = time.monotonic() + 10
    while True:
        session.screenshot(shot)
        desktop, middle = session.pixel(shot, 20, 20), session.pixel(shot, *centre)
        if desktop != middle:
            break
        check(time.monotonic() < deadline,
              f"the screen shows the desktop colour {desktop} where the notes window is")
    step(f"screenshot {shot}")

    step("type into the memo")
    # A person types at once: the window is in front and the memo has the keyboard.
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")
    session.xdotool("type", "--delay", "20", TYPED)
    session.xdotool("key", "Return")
    ok, text = session.probe("memo", CAPTION, pid, hex_of(NOTES_AFTER), "10000")
    check(ok, f"after typing the memo holds {bytes.fromhex(text) if text != 'no memo' else text!r}, "
              f"not {NOTES_AFTER!r}")

    step("F5: a date and time stamp at the caret")
    # The test prefix's locale is en-US: "12/22/2026 4:27:03 AM " and the like.
    stamp = re.compile(rb"\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [AP]M ")
    expected = re.compile(re.escape(TYPED.encode() + b"\r\n") + stamp.pattern + re.escape(NOTES_BEFORE) + b"$")
    session.xdotool("key", "F5")
    deadline = time.monotonic() + 10
    while True:
        ok, text = session.probe("memo", CAPTION, pid)
        shown = bytes.fromhex(text) if ok else b""
        if expected.match(shown) or time.monotonic() > deadline:
            break
    check(expected.match(shown), f"after F5 the memo holds {shown!r}")
    notes_after = shown

    step("Edit > Font: the next face in the list")
    ok, before = session.probe("glyphs", CAPTION, pid)
    check(ok, f"cannot see where the memo draws its text ({before})")
    session.xdotool("key", "alt+e", "f")
    ok, line = session.probe("window", "Font", "visible", "10000", pid)
    check(ok, f"no font dialog after Edit > Font ({line})")
    session.xdotool("key", "Down", "Return")
    ok, line = session.probe("window", "Font", "hidden", "10000", pid)
    check(ok, f"the font dialog did not close with Enter ({line})")
    value = registry_value(session, KEY, "FName")
    check(value is not None and value[0] == "REG_SZ", f"FName is {value} after the font dialog")
    face = value[1]
    ok, chosen = session.probe("glyphs", CAPTION, pid)
    check(ok and chosen != before,
          f"the memo draws its text as before the font {face!r} was chosen ({before} -> {chosen})")
    step(f"the memo's font is {face!r}")

    step("Alt+F4")
    # The keys go to the window that has the keyboard: the notes window once more,
    # after the dialog that had it.
    ok, focused = session.probe("focus", CAPTION, pid, "10000")
    check(ok, f"the memo has not the keyboard after the font dialog (focus: {focused})")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    notes, _ = file_state(notes_path)
    check(notes == notes_after, f"the notes file holds {notes!r}, not {notes_after!r}")
    value = registry_value(session, KEY, "AutoSave")
    check(value == ("REG_SZ", "1"), f"AutoSave under {KEY} is {value}, not REG_SZ \"1\"")
    check(program.poll() is None, "the program ended when its window was closed")

    step("right click on the tray icon, then Print Notes")
    printout = os.path.join(args.session, "print", "printer1.ps")
    if os.path.exists(printout):
        os.remove(printout)
    menu = mleft, mtop, mright, mbottom = open_tray_menu(session)
    # Save, Purge, E. Mail, a separator, Printer Setup, then Print Notes.
    item = menu_item_height(menu)
    print_item = ((mleft + mright) // 2, mtop + MENU_BORDER + 4 * item + MENU_SEPARATOR + item // 2)
    session.xdotool("mousemove", *map(str, print_item), "click", "1")
    page = wait_for_page(printout)
    check(page.startswith(b"%!PS"), f"no page was printed to {printout} after Print Notes")
    step(f"printed a page of {len(page)} bytes")

    exit_from_tray(session, program, step)

    # The way out saved what the memo holds, and left nothing beside it.
    notes, _ = file_state(notes_path)
    check(notes == notes_after, f"after Exit the notes file holds {notes!r}, not {notes_after!r}")
    leftovers = sorted(set(os.listdir(notes_dir)) - {NOTES})
    check(not leftovers, f"files left beside the notes: {leftovers}")
    value = registry_value(session, KEY, "AutoSave")
    check(value == ("REG_SZ", "1"), f"after Exit, AutoSave is {value}")

    step("start the program again: the memo comes back in the chosen font")
    program, pid = start_program(session, args, notes_dir, "program-again.log")
    open_notes_window(session, pid, step)
    ok, shown = session.probe("glyphs", CAPTION, pid)
    check(ok and shown == chosen,
          f"after the restart the memo draws its text at {shown}, not as in {face!r} ({chosen})")
    shot = os.path.join(args.artifacts, "font-after-restart.png")
    session.screenshot(shot)
    step(f"screenshot {shot}")
    exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
