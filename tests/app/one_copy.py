#!/usr/bin/env python3
"""One copy of the program per notes directory, with real processes in the test run's
desktop: a second start in the directory of a running copy (spelled as it is, and in
other case) ends at once with exit code 0 without touching the notes file or the
settings, and the running copy shows its notes window in front, as a tray click
would; the tray keeps one icon. A start in another directory runs side by side, with
an icon of its own. Every wait is bounded."""
import os
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, HOST_CAPTION, KEY, NOTES, TRAY_ICON, check,
                     exit_from_tray, file_state, main, start_program, window_fields,
                     windows_path)

# How long a second start may take to end: a Wine process start, then the hand-over.
SECOND_START_MS = 20000
# Tray icons sit side by side from the right, one cell of this width each.
TRAY_CELL = 20


def tray_icons(session, args):
    """How many tray icons the taskbar shows, counted from the right."""
    shot = os.path.join(args.artifacts, "tray.png")
    session.screenshot(shot)
    count = 0
    while count < 8:
        x, y = TRAY_ICON[0] - 6 - TRAY_CELL * count, TRAY_ICON[1] - 5
        result = session.run(["convert", shot, "-crop", f"12x12+{x}+{y}", "-format", "%k", "info:"])
        check(result.returncode == 0, f"cannot read the screenshot: {result.stderr}")
        if int(result.stdout.strip()) < 2:  # the taskbar's plain colour
            break
        count += 1
    return count


def wait_for_icons(session, args, expected):
    deadline = time.monotonic() + 10
    while (count := tray_icons(session, args)) != expected and time.monotonic() < deadline:
        time.sleep(0.2)
    check(count == expected, f"the tray shows {count} icons, not {expected}")


def settings_state(session):
    result = session.wine("reg", "query", KEY, "/s")
    return result.returncode, result.stdout


def second_start(session, args, directory, step):
    """Starts another copy in directory (a Windows path) and waits for its end."""
    step(f"a second start in {directory}")
    program = windows_path(args.program)
    ok, line = session.probe("start", directory, program, str(SECOND_START_MS))
    check(ok, f"the second start did not end within {SECOND_START_MS} ms ({line})")
    check(line == "exit 0", f"the second start ended with {line!r}, not exit code 0")


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    first_dir = os.path.join(notes_dir, "First Notes")
    other_dir = os.path.join(notes_dir, "other")
    for path, text in ((first_dir, b"first copy's notes"), (other_dir, b"other notes")):
        os.makedirs(path)
        with open(os.path.join(path, NOTES), "wb") as f:
            f.write(text)

    step("the first copy")
    first, first_pid = start_program(session, args, first_dir, "first.log")
    wait_for_icons(session, args, 1)
    ok, line = session.probe("window", CAPTION, "hidden", "0", first_pid)
    check(ok, f"the notes window is open before anything asked for it ({line})")

    spellings = (windows_path(first_dir), windows_path(first_dir).upper())
    for spelling in spellings:
        notes_before = file_state(os.path.join(first_dir, NOTES))
        settings_before = settings_state(session)
        second_start(session, args, spelling, step)
        ok, focused = session.probe("focus", CAPTION, first_pid, "10000")
        check(ok, f"the first copy's notes window is not in front after the second start "
                  f"({focused})")
        ok, line = session.probe("memo", CAPTION, first_pid, b"first copy's notes".hex(), "5000")
        check(ok, f"the first copy's memo holds {line} (hex), not its notes")
        wait_for_icons(session, args, 1)
        check(file_state(os.path.join(first_dir, NOTES)) == notes_before,
              "the notes file changed with the second start")
        check(sorted(os.listdir(first_dir)) == [NOTES],
              f"files beside the notes: {os.listdir(first_dir)}")
        check(settings_state(session) == settings_before,
              "the settings changed with the second start")
        check(first.poll() is None, "the first copy ended")
        # Hidden again (the close saves), so that the next start must show it anew.
        session.xdotool("key", "alt+F4")
        ok, line = session.probe("window", CAPTION, "hidden", "10000", first_pid)
        check(ok, f"the notes window did not close with Alt+F4 ({line})")

    step("a copy in another directory runs side by side")
    with open(os.path.join(args.artifacts, "other.log"), "wb") as log:
        other = session.popen([args.program], log, cwd=other_dir)
    session.others.append(other)
    ok, line = session.probe("another", HOST_CAPTION, first_pid, "30000")
    check(ok, f"the copy in another directory has no tray host window ({line})")
    other_pid = window_fields(line)["pid"]
    check(other.poll() is None, f"the copy in another directory ended with {other.returncode}")
    wait_for_icons(session, args, 2)
    ok, line = session.probe("post", "ScrivloApplication", other_pid, "16")
    check(ok, f"cannot ask the other copy to end: {line}")
    check(other.wait(timeout=15) == 0, "the copy in another directory did not end with code 0")
    wait_for_icons(session, args, 1)
    exit_from_tray(session, first, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
