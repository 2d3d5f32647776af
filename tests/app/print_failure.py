#!/usr/bin/env python3
"""Printing to a printer that cannot be written to, as a person meets it: with the
test session's "Scrivlo Unwritable" (its port lies in a folder that does not exist)
as the Windows default printer, the tray menu's Print Notes shows an error box that
says what failed, and leaves no job behind in the spooler; Print Notes again says
the same (the first job is over, so it is not "Printing in progress"); after Printer
Setup has chosen a printer that works, Print Notes prints the page without a word.

Input goes through xdotool; the program's windows are looked at from outside with
the probe. Every wait is bounded."""
import os
import sys
import time

from desktop import (CAPTION, MENU_BORDER, MENU_SEPARATOR, NOTES, TRAY_ICON, check, main,
                     registry_value, start_program, wait_for_page)

DEVICE_KEY = r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows"
REFUSED = "Printing failed: the printer could not finish the document."
SETUP_CAPTION = "Print Setup"
PRINTER_LIST = 0x470  # the set-up dialog's printer list
IDOK = 1


def dialog_controls(session, caption, pid, timeout_ms=20000):
    """The child controls of the visible dialog box with that caption, as dicts."""
    ok, out = session.probe("dialog", caption, pid, str(timeout_ms))
    check(ok, f"no dialog box {caption!r} within {timeout_ms} ms ({out})")
    controls = []
    for line in out.splitlines():
        name, ident, left, top, right, bottom, text = line.split(" ", 6)
        controls.append({"class": name.lower(), "id": int(ident),
                         "rect": (int(left), int(top), int(right), int(bottom)),
                         "text": "" if text == "-" else bytes.fromhex(text).decode("latin-1")})
    return controls


def control(controls, kind, ident):
    found = [c for c in controls if c["class"] == kind and c["id"] == ident]
    check(found, f"no {kind} {ident} among {controls}")
    return found[0]


def click(session, rect):
    left, top, right, bottom = rect
    session.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1")


def choose_from_tray(session, item):
    """Clicks the tray menu item at that place (3: Printer Setup, 4: Print Notes, 6: Exit). The
    menu holds seven items and two separators (after the third and the fifth item);
    the item height is taken from the menu as it opened, whatever font it has."""
    session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "3")
    ok, line = session.probe("menu", "10000")
    check(ok, "no popup menu after a right click on the tray icon")
    left, top, right, bottom = (int(w) for w in line.split())
    item_height = (bottom - top - 2 * MENU_BORDER - 2 * MENU_SEPARATOR) / 7
    separators = (item >= 3) + (item >= 5)
    y = top + MENU_BORDER + (item + 0.5) * item_height + separators * MENU_SEPARATOR
    session.xdotool("mousemove", str((left + right) // 2), str(round(y)), "click", "1")


def error_box_text(session, pid):
    controls = dialog_controls(session, CAPTION, pid)
    texts = [c["text"] for c in controls if c["class"] == "static" and c["text"]]
    return (texts[0] if texts else ""), controls


def dismiss(session, controls, caption, pid):
    click(session, control(controls, "button", IDOK)["rect"])
    ok, line = session.probe("window", caption, "hidden", "10000", pid)
    check(ok, f"the box {caption!r} is still open after OK ({line})")


def spool_jobs(session):
    spool = os.path.join(session.env["WINEPREFIX"], "drive_c", "windows", "system32", "spool")
    folders = [name for name in os.listdir(spool) if name.lower() == "printers"]
    return sorted(os.listdir(os.path.join(spool, folders[0]))) if folders else []


def run_test(session, args, notes_dir, step):
    with open(os.path.join(notes_dir, NOTES), "wb") as f:
        f.write(b"call the printer about the toner")
    before = registry_value(session, DEVICE_KEY, "Device")
    check(before is not None, f"the session has no default printer under {DEVICE_KEY}")
    port = os.path.join(args.session, "print", "missing", "unwritable.ps")
    check(not os.path.exists(os.path.dirname(port)), f"the folder of {port} exists")
    session.wine("reg", "add", DEVICE_KEY, "/v", "Device", "/d", f"Scrivlo Unwritable,wineps.drv,{port}", "/f")
    try:
        step("start the program with the unwritable printer as the default")
        program, pid = start_program(session, args, notes_dir, "program.log")

        for attempt in ("first", "second"):
            step(f"Print Notes from the tray, {attempt} time")
            choose_from_tray(session, 4)
            text, controls = error_box_text(session, pid)
            check(text == REFUSED, f"the error box says {text!r}, not {REFUSED!r}")
            check(spool_jobs(session) == [], f"jobs left in the spooler: {spool_jobs(session)}")
            dismiss(session, controls, CAPTION, pid)
            check(program.poll() is None, "the program ended after the failed print")

        step("Printer Setup: choose Scrivlo Printer 1")
        choose_from_tray(session, 3)
        controls = dialog_controls(session, SETUP_CAPTION, pid)
        printers = control(controls, "combobox", PRINTER_LIST)
        check(printers["text"] == "Scrivlo Unwritable",
              f"Printer Setup opens on {printers['text']!r}, not on the default printer")
        # The list drops down; Home picks its first printer, Return takes it.
        click(session, printers["rect"])
        session.xdotool("key", "Home", "Return")
        deadline = time.monotonic() + 10
        while True:
            controls = dialog_controls(session, SETUP_CAPTION, pid)
            chosen = control(controls, "combobox", PRINTER_LIST)["text"]
            if chosen == "Scrivlo Printer 1" or time.monotonic() > deadline:
                break
        check(chosen == "Scrivlo Printer 1", f"the printer list shows {chosen!r}")
        dismiss(session, controls, SETUP_CAPTION, pid)

        step("Print Notes on the chosen printer")
        printout = os.path.join(args.session, "print", "printer1.ps")
        if os.path.exists(printout):
            os.remove(printout)
        choose_from_tray(session, 4)
        page = wait_for_page(printout)
        check(page.startswith(b"%!PS") and page.rstrip().endswith(b"%%EOF"),
              f"no whole page was printed to {printout}")
        ok, out = session.probe("dialog", CAPTION, pid, "1000")
        check(not ok, f"a box is open after the good print: {out}")
        step(f"printed a page of {len(page)} bytes")

        step("Exit from the tray")
        choose_from_tray(session, 6)
        code = program.wait(timeout=15)
        check(code == 0, f"the program ended with exit code {code}")
        session.program = None
    finally:
        session.wine("reg", "add", DEVICE_KEY, "/v", "Device", "/d", before[1], "/f")


if __name__ == "__main__":
    sys.exit(main(run_test))
