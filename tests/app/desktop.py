"""What the end-to-end tests share: the test run's Wine session, the probe that looks
at the program's windows from outside, xdotool for the mouse and the keyboard, and the
steps a person takes with the tray icon (start, open the notes, the tray menu, Exit).
Every wait is bounded."""
import argparse
import os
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

# The first tray icon in a 1024x768 virtual desktop.
TRAY_ICON = (1013, 757)
# The tray menu: Save, Purge, E-mail, separator, Printer Setup, Print, separator,
# About, Exit; separators 9 pixels high, a 3-pixel border, and seven items as high as
# the menu font makes them (16 pixels with Wine's own Tahoma, 17 without it).
MENU_BORDER, MENU_SEPARATOR, MENU_ITEMS = 3, 9, 7
MENU_ENTRIES = ["Save Notes", "Purge Notes", "E. Mail Notes", None, "Printer Setup",
                "Print Notes", None, "About", "Exit"]


class Failure(Exception):
    pass


class Session:
    """The test run's display and Wine prefix (tests/support/wine-session)."""

    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ)
        # A loopback address of this test's own, for servers of its own on fixed ports
        # (tests/support/wine-desktop), or None.
        self.address = os.environ.get("SCRIVLO_TEST_ADDRESS")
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

    def popen(self, argv, log, cwd=None):
        """A Windows program started in the session, its output into the open file log."""
        return subprocess.Popen([self.args.wine_run, self.args.session, *argv], cwd=cwd,
                                env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT)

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


def windows_path(path):
    """A Unix path as the prefix's Z: drive names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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
    items = bottom - top - 2 * MENU_BORDER - 2 * MENU_SEPARATOR
    check(items % MENU_ITEMS == 0 and items // MENU_ITEMS in (16, 17),
          f"the tray menu is {bottom - top} pixels high: not nine items and two separators "
          f"(menu {line})")
    return left, top, right, bottom


def menu_item_height(menu):
    left, top, right, bottom = menu
    return (bottom - top - 2 * MENU_BORDER - 2 * MENU_SEPARATOR) // MENU_ITEMS


def click_tray_item(session, name):
    """Opens the tray menu and clicks the item of that name (MENU_ENTRIES)."""
    menu = open_tray_menu(session)
    left, top, right, bottom = menu
    item = menu_item_height(menu)
    y = top + MENU_BORDER
    for entry in MENU_ENTRIES[:MENU_ENTRIES.index(name)]:
        y += item if entry else MENU_SEPARATOR
    session.xdotool("mousemove", str((left + right) // 2), str(y + item // 2), "click", "1")


def wait_for_page(path, seconds=20):
    """The PostScript a printer port file holds once its job has ended (b"" after the
    time)."""
    deadline = time.monotonic() + seconds
    page = b""
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                page = f.read()
            if page.rstrip().endswith(b"%%EOF"):
                break
        time.sleep(0.1)
    return page


def start_program(session, args, notes_dir, log_name, argv=None):
    """Starts scrivlo.exe in notes_dir (or the Wine command argv, which starts it); the
    process and its Windows process id, once its hidden tray host window exists."""
    with open(os.path.join(args.artifacts, log_name), "wb") as log:
        program = session.popen(argv or [args.program], log, cwd=notes_dir)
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


def click_tray_exit(session, step):
    """Right-clicks the tray icon and clicks Exit; where it clicked."""
    step("right click on the tray icon, then Exit")
    menu = mleft, mtop, mright, mbottom = open_tray_menu(session)
    exit_item = ((mleft + mright) // 2, mbottom - MENU_BORDER - menu_item_height(menu) // 2)
    session.xdotool("mousemove", *map(str, exit_item), "click", "1")
    return exit_item


def exit_from_tray(session, program, step, timeout=15):
    """Exit from the tray menu; the program must end within `timeout` seconds (more for
    big notes, whose save and teardown take longer on a busy machine)."""
    exit_item = click_tray_exit(session, step)
    try:
        code = program.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program still runs {timeout} s after Exit was clicked at {exit_item}")
    check(code == 0, f"the program ended with exit code {code}")
    session.program = None
    step("the program has ended")


def main(run_test, notes_subdir="notes", options=None):
    """Runs run_test(session, args, notes_dir, step) with the standard arguments (and
    the script's own, which options(parser) adds, given with scrivlo_desktop_test's
    ARGS); a failure prints its reason and a screenshot of the desktop, and the program
    is ended by its PID whatever happens."""
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "session", "program", "probe", "artifacts"):
        parser.add_argument(f"--{name}", required=True)
    if options:
        options(parser)
    args = parser.parse_args()

    shutil.rmtree(args.artifacts, ignore_errors=True)
    notes_dir = os.path.join(args.artifacts, notes_subdir)
    os.makedirs(notes_dir)
    session = Session(args)
    session.program = None
    session.others = []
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
        for program in [session.program, *session.others]:
            if program is not None and program.poll() is None:
                os.kill(program.pid, signal.SIGKILL)
                program.wait(timeout=10)
        session.wine("reg", "delete", COMPANY_KEY, "/f")
    step("passed")
    return 0
