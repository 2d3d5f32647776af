#!/usr/bin/env python3
"""The program at 96, 120 and 144 pixels per inch (the prefix's LogPixels, which Wine
honours for each program it starts): the notes window, its about box, the mail dialog,
the sign-in that a submission server asks for, and the tray menu are opened as a person
opens them; each one's controls are laid out for the pixels per inch (scaled from the
96-per-inch layout, none overlapping another or outside the window), a screenshot of
each is kept (into SCRIVLO_DPI_SHOTS too, when set), and the tray shows the icon's own
16-pixel frame, not the 32-pixel one made smaller.

Every wait is bounded; LogPixels is put back whatever happens."""
import os
import shutil
import subprocess
import sys

from desktop import (CAPTION, COMPANY_KEY, TRAY_ICON, Failure, check, main,
                     open_notes_window, start_program, window_fields)

ABOUT = "About Scrivlo v4.0"
MAIL = "E. Mail Notes"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
# The test run's submission server, whose port 587 asks for the sign-in (None: not here).
_STATE = os.environ.get("SCRIVLO_SUBMISSION_STATE", "")
SUBMISSION = (os.environ.get("SCRIVLO_SUBMISSION_BASE") if _STATE and
              not os.path.exists(os.path.join(_STATE, "unavailable")) else None)
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "scrivlo.ico")


def controls_of(session, caption, pid):
    ok, out = session.probe("controls", caption, pid, "15000")
    check(ok, f"no window {caption!r} ({out})")
    found = []
    for line in out.splitlines():
        name, ident, left, top, right, bottom, text = line.split(" ", 6)
        found.append({"class": name.lower(), "id": int(ident),
                      "rect": (int(left), int(top), int(right), int(bottom)),
                      "text": "" if text == "-" else bytes.fromhex(text).decode("latin-1")})
    return found


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_layout(session, caption, pid, dpi, designed):
    """No two visible controls of the window overlap, each lies inside the window, and
    the ones named in `designed` (text -> width at 96 per inch) have that width scaled."""
    ok, line = session.probe("window", caption, "visible", "15000", pid)
    check(ok, f"{caption!r} is not visible ({line})")
    window = window_fields(line)["rect"]
    controls = [c for c in controls_of(session, caption, pid)
                if c["rect"][2] > c["rect"][0] and c["rect"][3] > c["rect"][1]]
    for i, a in enumerate(controls):
        r = a["rect"]
        check(window[0] <= r[0] and r[2] <= window[2] and window[1] <= r[1] and r[3] <= window[3],
              f"{caption} at {dpi}: {a['class']} {a['text']!r} {r} outside the window {window}")
        for b in controls[i + 1:]:
            check(not overlap(r, b["rect"]),
                  f"{caption} at {dpi}: {a['class']} {a['text']!r} {r} overlaps "
                  f"{b['class']} {b['text']!r} {b['rect']}")
    for text, width in designed.items():
        found = [c for c in controls if c["text"] == text]
        check(found, f"{caption} at {dpi}: no control {text!r} among {controls}")
        got = found[0]["rect"][2] - found[0]["rect"][0]
        want = round(width * dpi / 96)
        check(abs(got - want) <= 1,
              f"{caption} at {dpi}: {text!r} is {got} pixels wide, not {want} (its {width} at 96)")
    return controls


def icon_frame(size):
    """The .ico's frame of that size as rows of (r, g, b, a)."""
    index = {48: 0, 32: 1, 24: 2, 20: 3, 16: 4}[size]
    raw = subprocess.run(["convert", f"{ICON}[{index}]", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True, timeout=30).stdout
    check(len(raw) == size * size * 4, f"frame {size} of the icon not read")
    return [[tuple(raw[(y * size + x) * 4:(y * size + x) * 4 + 4]) for x in range(size)]
            for y in range(size)]


def smaller(frame, size):
    """A frame made smaller as a shell would make the big icon fit (nearest pixel)."""
    n = len(frame)
    return [[frame[y * n // size][x * n // size] for x in range(size)] for y in range(size)]


def find_picture(shot, picture, around, reach=20):
    """Whether the picture's opaque pixels appear in the screenshot near `around`."""
    size = len(picture)
    screen = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True,
                            check=True, timeout=30).stdout.split()
    x0, y0 = max(0, around[0] - reach), max(0, around[1] - reach)
    width = min(2 * reach + size, int(screen[0]) - x0)
    height = min(2 * reach + size, int(screen[1]) - y0)
    raw = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x0}+{y0}", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=30).stdout
    check(len(raw) == width * height * 3, "the screenshot's corner not read")
    pixel = lambda x, y: tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3])
    opaque = [(x, y, picture[y][x][:3]) for y in range(size) for x in range(size)
              if picture[y][x][3] == 255]
    for dy in range(height - size + 1):
        for dx in range(width - size + 1):
            if all(pixel(dx + x, dy + y) == colour for x, y, colour in opaque):
                return True
    return False


def run_test(session, args, notes_dir, step):
    docs = os.environ.get("SCRIVLO_DPI_SHOTS")  # a folder that keeps the screenshots
    old = session.wine("reg", "query", DESKTOP_KEY, "/v", "LogPixels")
    try:
        for dpi in (96, 120, 144):
            step(f"LogPixels {dpi}")
            result = session.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t",
                                  "REG_DWORD", "/d", str(dpi), "/f")
            check(result.returncode == 0, f"LogPixels not set: {result.stderr}")
            # No stored placement: the notes window at its designed size, scaled. (A
            # stored one is used as stored, in the screen's pixels.)
            session.wine("reg", "delete", COMPANY_KEY, "/f")
            program, pid = start_program(session, args, notes_dir, f"scrivlo-{dpi}.log")
            shots = []

            def shot(name):
                path = os.path.join(args.artifacts, f"{name}-{dpi}.png")
                session.screenshot(path)
                shots.append(path)
                return path

            open_notes_window(session, pid, step)
            notes = check_layout(session, CAPTION, pid, dpi, {})
            check(any(c["class"] == "edit" for c in notes), "no memo in the notes window")
            tray = shot("notes")
            if dpi == 96:
                # The shell draws tray icons 16 pixels square here: the icon's own frame.
                own = icon_frame(16)
                check(smaller(icon_frame(32), 16) != own, "the frames cannot be told apart")
                check(find_picture(tray, own, TRAY_ICON),
                      "the tray does not show the icon's own 16-pixel frame")
                check(not find_picture(tray, smaller(icon_frame(32), 16), TRAY_ICON),
                      "the tray shows the 32-pixel frame made smaller")
                step("the tray shows the 16-pixel frame")

            session.xdotool("key", "alt+h")
            session.xdotool("key", "a")
            check_layout(session, ABOUT, pid, dpi, {"&OK": 75})
            shot("about")
            session.xdotool("key", "Return")
            ok, line = session.probe("window", ABOUT, "hidden", "10000", pid)
            check(ok, f"the about box did not close ({line})")

            session.xdotool("key", "alt+f")
            session.xdotool("key", "e")
            check_layout(session, MAIL, pid, dpi, {"Send": 57})
            shot("mail")
            if SUBMISSION:
                # The sign-in that a server on 587 asks for, then its Cancel.
                for i, text in enumerate(["me@scrivlo.example", "you@example.test", "DPI",
                                          f"{SUBMISSION}:587"]):
                    if i:
                        session.xdotool("key", "Tab")
                    session.xdotool("type", "--delay", "10", text)
                session.xdotool("key", "Return")
                sign_in = f"Sign in to {SUBMISSION}"
                check_layout(session, sign_in, pid, dpi, {"OK": 75, "Cancel": 75})
                shot("signin")
                ok, line = session.probe("button", sign_in, "Cancel", pid)
                check(ok, f"no Cancel in the sign-in ({line})")
                session.xdotool("mousemove", *line.split(), "click", "1")
                ok, line = session.probe("window", sign_in, "hidden", "10000", pid)
                check(ok, f"the sign-in did not close ({line})")
            session.probe("close", MAIL, pid)
            ok, line = session.probe("window", MAIL, "hidden", "10000", pid)
            check(ok, f"the mail dialog did not close ({line})")

            session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "3")
            ok, line = session.probe("menu", "10000")
            check(ok, "no tray menu")
            left, top, right, bottom = (int(w) for w in line.split())
            shot("traymenu")
            # Exit, the last item: its middle is half an item above the menu's bottom border.
            item = round(17 * dpi / 96)
            session.xdotool("mousemove", str((left + right) // 2),
                            str(bottom - 3 - item // 2), "click", "1")
            try:
                code = program.wait(timeout=15)
            except subprocess.TimeoutExpired:
                raise Failure(f"the program at {dpi} still runs after Exit")
            check(code == 0, f"exit code {code}")
            session.program = None
            if docs:
                os.makedirs(docs, exist_ok=True)
                for path in shots:
                    shutil.copy(path, docs)
            step(f"{dpi}: notes window, about box, mail dialog and tray menu laid out")
    finally:
        if old.returncode == 0 and "LogPixels" in old.stdout:
            value = int(old.stdout.split("LogPixels")[1].split()[1], 0)
            session.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD",
                         "/d", str(value), "/f")
        else:
            session.wine("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


if __name__ == "__main__":
    sys.exit(main(run_test))
