#!/usr/bin/env python3
"""The program as a person uses it, in the test run's Wine virtual desktop (1024x768,
with taskbar and tray): it starts with only its tray icon; a left click on the icon
opens "Scrivlo 4.0" with the notes file's text; typed text lands at the caret; Alt+F4
saves the notes and the auto-save switch; the tray menu's Exit ends the program
without writing the notes again.

Input goes through xdotool, as a mouse and a keyboard would give it; the program's
windows are looked at from outside with the probe (probe.cpp). Every wait is bounded.
A screenshot of the open window is kept in the artifacts directory."""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CAPTION = "Scrivlo 4.0"
HOST_CAPTION = "Placeholder Form"
NOTES = "scrivlo.svl"
KEY = r"HKCU\Software\Tavrin Corp.\Scrivlo\v4.0"
COMPANY_KEY = r"HKCU\Software\Tavrin Corp."

# The notes file before the run, and what a person types into the window.
NOTES_BEFORE = b"first line\r\nsecond line"
TYPED = "Buy milk"
# The caret is at the start after loading; Return in the memo is a CR LF.
NOTES_AFTER = TYPED.encode() + b"\r\n" + NOTES_BEFORE

# The first tray icon in a 1024x768 virtual desktop.
TRAY_ICON = (1013, 757)
# The tray menu: Save, Purge, E-mail, separator, Printer Setup, Print, separator,
# About, Exit; items 17 pixels high, separators 9, a 3-pixel border.
MENU_BORDER, MENU_ITEM, MENU_SEPARATOR = 3, 17, 9
MENU_HEIGHT = 2 * MENU_BORDER + 7 * MENU_ITEM + 2 * MENU_SEPARATOR


class Failure(Exception):
    pass


class Session:
    """The test run's display and Wine prefix (tests/support/wine-session)."""

    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ)
        with open(os.path.join(args.session, "env")) as f:
            for line in f:
                words = shlex.split(line)
                if len(words) == 2 and words[0] == "export":
                    name, _, value = words[1].partition("=")
                    self.env[name] = value

    def run(self, argv, timeout=30):
        # Output through files, not pipes: a Wine program may start the desktop process,
        # which inherits its output and would hold a pipe open long after it ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(argv, result.returncode,
                                               out.read().decode(errors="replace"),
                                               err.read().decode(errors="replace"))

    def wine(self, *argv, timeout=30):
        return self.run([self.args.wine_run, self.args.session, *argv], timeout=timeout)

    def probe(self, *argv):
        # Each probe call carries its own time limit (in ms); this one is only a backstop.
        result = self.wine(self.args.probe, *argv, timeout=60)
        if result.returncode not in (0, 1):
            raise Failure(f"probe {' '.join(argv)} failed: {result.stdout}{result.stderr}")
        return result.returncode == 0, result.stdout.strip()

    def xdotool(self, *argv):
        result = self.run(["xdotool", *argv], timeout=20)
        if result.returncode != 0:
            raise Failure(f"xdotool {' '.join(argv)}: {result.stderr}")

    def screenshot(self, path):
        result = self.run(["import", "-window", "root", path], timeout=30)
        if result.returncode != 0:
            raise Failure(f"screenshot failed: {result.stderr}")

    def pixel(self, path, x, y):
        result = self.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], timeout=30)
        if result.returncode != 0:
            raise Failure(f"cannot read the screenshot: {result.stderr}")
        return result.stdout.strip()


def check(condition, message):
    if not condition:
        raise Failure(message)


def hex_of(data):
    return data.hex()


def window_fields(line):
    """'hwnd pid visible left top right bottom' from the probe."""
    words = line.split()
    check(len(words) == 7, f"unexpected probe answer {line!r}")
    return {"pid": words[1], "visible": words[2] == "1",
            "rect": tuple(int(w) for w in words[3:7])}


def file_state(path):
    st = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), (st.st_ino, st.st_size, st.st_mtime_ns)


def registry_value(session, key, name):
    result = session.wine("reg", "query", key, "/v", name)
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        words = line.split(None, 2)
        if len(words) >= 2 and words[0] == name:
            return words[1], (words[2] if len(words) == 3 else "")
    return None


def open_tray_menu(session):
    """Right-clicks the tray icon; the popup menu's rectangle on the screen."""
    session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "3")
    ok, line = session.probe("menu", "10000")
    check(ok, "no popup menu after a right click on the tray icon")
    left, top, right, bottom = (int(w) for w in line.split())
    check(bottom - top == MENU_HEIGHT,
          f"the tray menu is {bottom - top} pixels high, not {MENU_HEIGHT} (menu {line})")
    return left, top, right, bottom


def start_program(session, args, notes_dir, log_name):
    """Starts scrivlo.exe in notes_dir; the process and its Windows process id, once its
    hidden tray host window exists."""
    with open(os.path.join(args.artifacts, log_name), "wb") as log:
        program = subprocess.Popen([args.wine_run, args.session, args.program], cwd=notes_dir,
                                   env=session.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
    session.program = program
    ok, line = session.probe("window", HOST_CAPTION, "exists", "30000")
    check(ok, f"the tray host window did not appear within 30 s ({line})")
    return program, window_fields(line)["pid"]


def open_notes_window(session, pid, step):
    """Left-clicks the tray icon until the notes window shows; its window fields."""
    # The icon may not be drawn yet when the window exists: click again, a few times.
    for attempt in range(1, 6):
        session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "1")
        ok, line = session.probe("window", CAPTION, "visible", "4000", pid)
        if ok:
            break
    check(ok, f"no visible window {CAPTION!r} after {attempt} clicks on the tray icon ({line})")
    step(f"notes window visible after {attempt} click(s)")
    return window_fields(line)


def exit_from_tray(session, program, step):
    step("right click on the tray icon, then Exit")
    mleft, mtop, mright, mbottom = open_tray_menu(session)
    exit_item = ((mleft + mright) // 2, mbottom - MENU_BORDER - MENU_ITEM // 2)
    session.xdotool("mousemove", *map(str, exit_item), "click", "1")
    try:
        code = program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program still runs 15 s after Exit was clicked at {exit_item}")
    check(code == 0, f"the program ended with exit code {code}")
    session.program = None
    step("the program has ended")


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
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    notes, saved = file_state(notes_path)
    check(notes == notes_after, f"the notes file holds {notes!r}, not {notes_after!r}")
    value = registry_value(session, KEY, "AutoSave")
    check(value == ("REG_SZ", "1"), f"AutoSave under {KEY} is {value}, not REG_SZ \"1\"")
    check(program.poll() is None, "the program ended when its window was closed")

    step("right click on the tray icon, then Print Notes")
    printout = os.path.join(args.session, "print", "printer1.ps")
    if os.path.exists(printout):
        os.remove(printout)
    mleft, mtop, mright, mbottom = open_tray_menu(session)
    # Save, Purge, E. Mail, a separator, Printer Setup, then Print Notes.
    print_item = ((mleft + mright) // 2,
                  mtop + MENU_BORDER + 4 * MENU_ITEM + MENU_SEPARATOR + MENU_ITEM // 2)
    session.xdotool("mousemove", *map(str, print_item), "click", "1")
    deadline = time.monotonic() + 20
    page = b""
    while time.monotonic() < deadline:
        if os.path.exists(printout):
            with open(printout, "rb") as f:
                page = f.read()
            if page.rstrip().endswith(b"%%EOF"):
                break
        time.sleep(0.1)
    check(page.startswith(b"%!PS"), f"no page was printed to {printout} after Print Notes")
    step(f"printed a page of {len(page)} bytes")

    exit_from_tray(session, program, step)

    # The way out wrote no notes: same bytes, same file, and nothing beside it.
    notes, after_exit = file_state(notes_path)
    check(notes == notes_after and after_exit == saved,
          f"the notes file was written on the way out: {notes!r}, (inode, size, mtime) "
          f"{saved} before Exit, {after_exit} after")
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


def main():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "session", "program", "probe", "artifacts"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.artifacts, ignore_errors=True)
    notes_dir = os.path.join(args.artifacts, "notes")
    os.makedirs(notes_dir)
    session = Session(args)
    session.program = None
    started = time.monotonic()

    def step(what):
        print(f"[{time.monotonic() - started:5.1f} s] {what}", flush=True)

    try:
        run_test(session, args, notes_dir, step)
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAILED: {e}", flush=True)
        try:
            failure_shot = os.path.join(args.artifacts, "failure.png")
            session.screenshot(failure_shot)
            print(f"screen at the failure: {failure_shot}")
        except (Failure, subprocess.TimeoutExpired):
            pass
        return 1
    finally:
        if session.program is not None and session.program.poll() is None:
            os.kill(session.program.pid, signal.SIGKILL)
            session.program.wait(timeout=10)
        session.wine("reg", "delete", COMPANY_KEY, "/f")
    step("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
