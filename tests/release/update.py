#!/usr/bin/env python3
"""Updates as a Windows user makes them, in the test run's Wine prefix.

Over a running copy with modified notes, a silent update (/S) ends that copy as Exit
in its tray menu does: its notes are saved into the notes folder, the new program is in
place, and the installer starts it again, in the notes folder, where it shows the saved
notes. Then an update through the installer's pages with "Start Scrivlo at sign-in"
cleared removes the Startup shortcut the first installation made, and keeps the Start
menu one; every page's title is the installer's name without anything after it, and so
is the uninstaller's (": Completed" when it is done). The uninstall through its pages
at the end keeps the settings when asked to.

The installer comes from the build (SCRIVLO_RELEASE_SETUP). Every wait is bounded."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from desktop import (CAPTION, COMPANY_KEY, HOST_CAPTION, KEY, Failure, check,  # noqa: E402
                     click_tray_exit, hex_of, main, open_notes_window, registry_value,
                     start_program, window_fields)
from install import SLOW, UNINSTALL_KEY, Places, wait_until  # noqa: E402

TYPED = "typed before the update"
SETUP_TITLE = "Scrivlo 4.0.0 Setup"
UNINSTALL_TITLE = "Scrivlo 4.0.0 Uninstall"


def dialog_controls(session, title, seconds=20):
    """The controls of the visible dialog with exactly that title: (class, id, rect, text)."""
    ok, lines = session.probe("dialog", title, "0", str(seconds * 1000))
    check(ok, f"no window titled exactly {title!r}")
    controls = []
    for line in lines.splitlines():
        words = line.split()
        text = "" if words[6] == "-" else bytes.fromhex(words[6]).decode("latin-1")
        controls.append((words[0], int(words[1]), tuple(int(w) for w in words[2:6]), text))
    return controls


def wait_for_page(session, title, needed):
    """Waits until the installer's page shows a control whose text holds `needed`."""
    def shows():
        return any(needed in text for _, _, _, text in dialog_controls(session, title))
    wait_until(shows, f"no page of {title!r} shows {needed!r}", seconds=30)
    return dialog_controls(session, title)


def program_gone(session, pid):
    ok, _ = session.probe("window", HOST_CAPTION, "exists", "200", pid)
    return not ok


def run_test(session, args, notes_dir, step):
    places = Places(session, args)
    setup, program_bytes = places.setup, places.program_bytes
    install_dir, menu_link, startup_link = places.install_dir, places.menu_link, places.startup_link
    notes_path = places.notes_path
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    if os.path.exists(notes_path):
        os.remove(notes_path)  # kept by the uninstall of an earlier test in this prefix
    check(not os.path.exists(install_dir), f"{install_dir} exists before the installation")

    step("silent install, the program started from its shortcut, notes typed and not saved")
    result = session.wine(setup, "/S", timeout=SLOW)
    check(result.returncode == 0, f"the installer ended with {result.returncode}: {result.stderr}")
    check(os.path.isfile(startup_link), "no sign-in shortcut after the first installation")
    # The installed file is made older, so that the update's copy shows as a new file.
    installed_exe = os.path.join(install_dir, "scrivlo.exe")
    os.utime(installed_exe, (1, 1))
    program, pid = start_program(session, args, notes_dir, "program.log",
                                 argv=["start", "/wait", "/unix", menu_link])
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")
    session.xdotool("type", "--delay", "20", TYPED)
    ok, text = session.probe("memo", CAPTION, pid, hex_of(TYPED.encode()), "10000")
    check(ok, f"the memo holds {text} (hex) after typing {TYPED!r}")
    check(not os.path.exists(notes_path), "the notes were saved before the update")

    step("silent update over the running copy")
    result = session.wine(setup, "/S", timeout=SLOW)
    check(result.returncode == 0, f"the update ended with {result.returncode}: {result.stderr}")
    try:
        code = program.wait(timeout=SLOW)
    except subprocess.TimeoutExpired:
        raise Failure(f"the running copy still runs {SLOW} s after the update")
    session.program = None
    check(code == 0, f"the running copy ended with exit code {code}")
    check(os.path.isfile(notes_path), f"no notes file {notes_path}: the running copy's notes were lost")
    with open(notes_path, "rb") as f:
        saved = f.read()
    check(saved == TYPED.encode(), f"the notes file holds {saved!r}, not the typed notes")
    with open(installed_exe, "rb") as f:
        check(f.read() == program_bytes, "the updated scrivlo.exe is not the program that was built")
    check(os.stat(installed_exe).st_mtime > 1, "scrivlo.exe was not replaced by the update")
    step("the running copy ended with its notes saved; the new program is in place")

    ok, line = session.probe("another", HOST_CAPTION, pid, "30000")
    check(ok, f"the update did not start the program again ({line})")
    new_pid = window_fields(line)["pid"]
    open_notes_window(session, new_pid, step)
    ok, text = session.probe("memo", CAPTION, new_pid, hex_of(TYPED.encode()), "10000")
    check(ok, f"the restarted program shows {text} (hex), not the saved notes of its notes folder")
    click_tray_exit(session, step)
    wait_until(lambda: program_gone(session, new_pid), "the restarted program still runs after Exit",
               seconds=30)
    step("the restarted program showed the saved notes and ended with Exit")

    step("update through the pages with \"Start Scrivlo at sign-in\" cleared")
    with open(os.path.join(args.artifacts, "setup.log"), "wb") as log:
        installer = session.popen([setup], log)
    session.others.append(installer)
    welcome = wait_for_page(session, SETUP_TITLE, "Welcome to Scrivlo")
    check(any("notes pad" in text and "notification area" in text for *_, text in welcome),
          f"the welcome page does not say what Scrivlo is: {[t for *_, t in welcome if t]}")
    session.xdotool("key", "Return")
    wait_for_page(session, SETUP_TITLE, "I &Agree")
    session.xdotool("key", "Return")
    components = wait_for_page(session, SETUP_TITLE, "Select components")
    tree = [rect for kind, _, rect, _ in components if kind == "SysTreeView32"]
    check(len(tree) == 1, f"the components page has {len(tree)} trees")
    left, top, _, _ = tree[0]
    # The second item's check box: the first item is the program, which cannot be cleared.
    session.xdotool("mousemove", str(left + 9), str(top + 25), "click", "1")
    session.xdotool("key", "alt+n")
    wait_for_page(session, SETUP_TITLE, "Destination Folder")
    session.xdotool("key", "alt+i")
    finish = wait_for_page(session, SETUP_TITLE, "Completing")
    run_now = [rect for kind, _, rect, text in finish if kind == "Button" and "Start Scrivlo now" in text]
    check(len(run_now) == 1, "the finish page has no \"Start Scrivlo now\"")
    bl, bt, _, bb = run_now[0]
    session.xdotool("mousemove", str(bl + 7), str((bt + bb) // 2), "click", "1")
    session.xdotool("key", "alt+f")
    try:
        code = installer.wait(timeout=SLOW)
    except subprocess.TimeoutExpired:
        raise Failure("the installer still runs after Finish")
    check(code == 0, f"the installer ended with {code}")
    check(not os.path.exists(startup_link), f"the sign-in shortcut {startup_link} is still there")
    check(os.path.isfile(menu_link), "the Start menu shortcut is gone")
    ok, line = session.probe("window", HOST_CAPTION, "exists", "500")
    check(not ok, f"a program runs though \"Start Scrivlo now\" was cleared ({line})")
    step("the sign-in shortcut removed, the Start menu shortcut kept")

    step("the uninstall through its pages")
    with open(os.path.join(args.artifacts, "uninstall.log"), "wb") as log:
        uninstaller = session.popen([os.path.join(install_dir, "uninstall.exe")], log)
    session.others.append(uninstaller)
    wait_for_page(session, UNINSTALL_TITLE, "&Uninstall")
    session.xdotool("key", "Return")
    # The question comes in a box of the same title, in front of the uninstaller.
    wait_for_page(session, UNINSTALL_TITLE, "Remove the Scrivlo settings too")
    session.xdotool("key", "Return")  # No, the default: the settings stay
    wait_for_page(session, UNINSTALL_TITLE + ": Completed", "&Close")
    session.xdotool("key", "Return")
    wait_until(lambda: not os.path.exists(install_dir) and
               registry_value(session, UNINSTALL_KEY, "DisplayName") is None,
               "the program folder or the installed programs entry is still there")
    check(registry_value(session, KEY, "NormPos") is not None, "the settings went though No was chosen")
    os.remove(notes_path)
    step("uninstalled; the settings kept")


if __name__ == "__main__":
    sys.exit(main(run_test))
