#!/usr/bin/env python3
"""The notes window stays within reach, tried as a person would in the test run's Wine
virtual desktop: a minimised notes window comes back with a tray click (maximised when
it was maximised before), also at the first showing of the next run; while a box or
dialog of the program is open, a tray click brings that box to the front, above the
notes window, and its buttons can be clicked; Enter presses the about box's OK.

Input goes through xdotool; the windows are looked at from outside with the probe.
Every wait is bounded."""
import os
import sys

from desktop import (CAPTION, COMPANY_KEY, KEY, NOTES, TRAY_ICON, check, click_tray_item,
                     exit_from_tray, hex_of, main, open_notes_window, registry_value,
                     start_program)

NOTES_TEXT = b"reach notes\r\nsecond line"
ABOUT = "About Scrivlo v4.0"
MAIL = "E. Mail Notes"
# Slow steps (a dialog opening, a window being restored) wait this long at most.
WAIT_MS = "10000"


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    with open(os.path.join(notes_dir, NOTES), "wb") as f:
        f.write(NOTES_TEXT)

    def tray_click():
        session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "1")

    def system_command(key):
        # The window menu of the notes window (Alt+Space), then the command's access key.
        session.xdotool("key", "alt+space")
        ok, line = session.probe("menu", WAIT_MS)
        check(ok, "no window menu after Alt+Space")
        session.xdotool("key", key)

    def expect_state(state, pid, after):
        ok, line = session.probe("state", CAPTION, pid, state, WAIT_MS)
        check(ok, f"{after}: the notes window is {line}, not {state}")
        return line

    def expect_front(window, pid, after, below=CAPTION):
        ok, line = session.probe("front", window, below, pid, WAIT_MS)
        above = f" above {below!r}" if below != "-" else ""
        check(ok, f"{after}: {window!r} is not the foreground window{above} ({line})")
        return line

    def click_button(window, text, pid):
        ok, line = session.probe("button", window, text, pid)
        check(ok, f"no button {text!r} in {window!r}")
        session.xdotool("mousemove", *line.split(), "click", "1")

    step("start the program, open the notes window")
    program, pid = start_program(session, args, notes_dir, "program.log")
    open_notes_window(session, pid, step)
    expect_state("normal", pid, "at the first showing")

    step("minimise it, then click the tray icon")
    system_command("n")
    expect_state("minimized", pid, "after Minimize")
    tray_click()
    expect_state("normal", pid, "after the tray click")
    expect_front(CAPTION, pid, "after the tray click", below="-")

    step("maximise, minimise, then click the tray icon")
    system_command("x")
    expect_state("maximized", pid, "after Maximize")
    system_command("n")
    expect_state("minimized", pid, "after Minimize")
    tray_click()
    expect_state("maximized", pid, "after the tray click")

    step("minimise it again and end the program from the tray")
    system_command("n")
    expect_state("minimized", pid, "after Minimize")
    exit_from_tray(session, program, step)
    value = registry_value(session, KEY, "ShowCmd")
    check(value == ("REG_SZ", "2"), f"ShowCmd is {value} after ending while minimised")

    step("the next run: the first tray click brings it back maximised")
    program, pid = start_program(session, args, notes_dir, "program-again.log")
    open_notes_window(session, pid, step)
    expect_state("maximized", pid, "at the first showing of a run that stored ShowCmd 2")
    expect_front(CAPTION, pid, "at the first showing", below="-")
    # A maximised window covers the tray icon in this desktop: back to its normal size.
    system_command("r")
    expect_state("normal", pid, "after Restore")

    def open_and_click_tray(name, window, after):
        click_tray_item(session, name)
        ok, line = session.probe("window", window.split(":", 1)[-1], "visible", WAIT_MS, pid)
        check(ok, f"no {window!r} after the tray menu's {name} ({line})")
        tray_click()
        return expect_front(window, pid, after)

    step("the about box: a tray click brings it to the front; its OK closes it")
    open_and_click_tray("About", ABOUT, "a tray click with the about box open")
    click_button(ABOUT, "OK", pid)
    ok, line = session.probe("window", ABOUT, "hidden", WAIT_MS, pid)
    check(ok, f"the about box is still open after its OK was clicked ({line})")

    step("the about box again: Enter presses its focused OK")
    click_tray_item(session, "About")
    expect_front(ABOUT, pid, "the about box opened")
    session.xdotool("key", "Return")
    ok, line = session.probe("window", ABOUT, "hidden", WAIT_MS, pid)
    check(ok, f"the about box is still open after Enter ({line})")

    step("the Clear question: a tray click brings it to the front; its OK clears the memo")
    ok, text = session.probe("memo", CAPTION, pid, hex_of(NOTES_TEXT), WAIT_MS)
    check(ok, f"before Clear the memo holds {text} (hex)")
    open_and_click_tray("Purge Notes", "#32770:Confirm", "a tray click with the Clear question open")
    click_button("#32770:Confirm", "OK", pid)
    expect_front(CAPTION, pid, "after OK", below="-")
    ok, text = session.probe("memo", CAPTION, pid, "", WAIT_MS)
    check(ok, f"after the Clear question's OK the memo holds {text} (hex)")

    step("printer set-up: a tray click brings the dialog to the front; its OK closes it")
    open_and_click_tray("Printer Setup", "#32770:Print Setup", "a tray click with the print set-up open")
    click_button("#32770:Print Setup", "OK", pid)
    ok, line = session.probe("window", "Print Setup", "hidden", WAIT_MS, pid)
    check(ok, f"the print set-up is still open after its OK ({line})")
    expect_front(CAPTION, pid, "after OK", below="-")

    step("the mail dialog, and the error box of a second E. Mail Notes over it")
    open_and_click_tray("E. Mail Notes", MAIL, "a tray click with the mail dialog open")
    click_tray_item(session, "E. Mail Notes")
    line = expect_front("#32770:" + CAPTION, pid, "the second E. Mail Notes")
    check(line.endswith("Cannot make a visible window modal."), f"the error box says {line!r}")
    tray_click()
    expect_front("#32770:" + CAPTION, pid, "a tray click with the error box open", below=MAIL)
    expect_front("#32770:" + CAPTION, pid, "a tray click with the error box open")
    click_button("#32770:" + CAPTION, "OK", pid)
    expect_front(MAIL, pid, "after the error box's OK: the mail dialog is never hidden")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", MAIL, "hidden", WAIT_MS, pid)
    check(ok, f"the mail dialog is still open after Alt+F4 ({line})")

    step("with no box open, a tray click brings the notes window to the front again")
    tray_click()
    expect_front(CAPTION, pid, "the last tray click", below="-")
    exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
