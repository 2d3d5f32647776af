#!/usr/bin/env python3
"""Every way out of the program keeps what was typed, and a bad setting never keeps
the notes from being saved. Through the real program in the test run's desktop:

- the three ways out (the tray menu's Exit, a close request to the application's
  window, the end of the session) each save the typed text first, byte for byte;
  at the end of the session every window answers yes within the bound and the
  placement is still written; the same when Wine itself ends the session; Exit
  writes nothing when nothing was typed;
- Exit while another process holds the notes file: the error box shows, is
  dismissed, the program ends with code 0, and the file is as it was; at the end of
  the session the same failure shows no box and the program ends all the same;
- a font name stored with the wrong type: the error shows at start-up and at the
  close, and the close still saves the notes and hides the window.

The auto-save is switched off in the settings, so that only the way out can write.
Every wait is bounded."""
import os
import subprocess
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, KEY, NOTES, Failure, check, click_tray_exit,
                     exit_from_tray, file_state, hex_of, main, open_notes_window, registry_value,
                     start_program, windows_path)

NOTES_BEFORE = b"kept notes\r\nsecond line"
TYPED = "typed "
# The caret is at the start after the load.
NOTES_AFTER = TYPED.encode() + NOTES_BEFORE
# Each wait on the program's end or on a box.
END_MS = 15000


def fresh_settings(session, **values):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    for name, (kind, data) in values.items():
        result = session.wine("reg", "add", KEY, "/v", name, "/t", kind, "/d", data, "/f")
        check(result.returncode == 0, f"cannot store {name}: {result.stdout}{result.stderr}")


def notes_dir_for(notes_dir, name):
    path = os.path.join(notes_dir, name)
    os.makedirs(path)
    with open(os.path.join(path, NOTES), "wb") as f:
        f.write(NOTES_BEFORE)
    return path


def fresh_notes(session, notes_dir, name, **settings):
    """The auto-save off (with these settings beside it) and a notes directory of the
    name holding the notes from before; its path."""
    fresh_settings(session, AutoSave=("REG_SZ", "0"), **settings)
    return notes_dir_for(notes_dir, name)


def read_notes(path):
    with open(os.path.join(path, NOTES), "rb") as f:
        return f.read()


def start_and_type(session, args, path, name, step):
    """Starts the program in path, opens the notes and types; the process and its id."""
    program, pid = start_program(session, args, path, f"{name}.log")
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused ({focused})")
    session.xdotool("type", "--delay", "20", TYPED)
    ok, text = session.probe("memo", CAPTION, pid, hex_of(NOTES_AFTER), "10000")
    check(ok, f"after typing the memo holds {text} (hex), not {NOTES_AFTER!r}")
    check(read_notes(path) == NOTES_BEFORE, "the notes were saved before the way out")
    return program, pid


def wait_for_end(session, program, what):
    try:
        code = program.wait(timeout=END_MS / 1000)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program still runs {END_MS} ms after {what}")
    session.program = None
    check(code == 0, f"the program ended with exit code {code} after {what}")


def by_exit(session, program, pid, step):
    exit_from_tray(session, program, step)


def by_close_request(session, program, pid, step):
    step("WM_CLOSE to the application's window")
    ok, line = session.probe("post", "ScrivloApplication", pid, "16")
    check(ok, f"cannot post the close request: {line}")
    wait_for_end(session, program, "the close request")


def by_end_of_session(session, program, pid, step):
    step("the end of the session: WM_QUERYENDSESSION, then WM_ENDSESSION")
    ok, line = session.probe("endsession", pid, "5000")
    check(ok, f"not every window said yes to the end of the session within 5 s: {line}")
    step(f"answers: {line}")
    wait_for_end(session, program, "the end of the session")
    check(registry_value(session, KEY, "NormPos") is not None,
          "the placement was not written at the end of the session")


def by_wine_ending_the_session(session, program, pid, step):
    step("Wine ends the session: wineboot --end-session")
    result = session.wine("wineboot", "--end-session", timeout=60)
    check(result.returncode == 0, f"wineboot --end-session failed: {result.stdout}{result.stderr}")
    wait_for_end(session, program, "wineboot --end-session")


def check_kept(path, expected, what):
    notes = read_notes(path)
    check(notes == expected, f"after {what} the notes file holds {notes!r}, not {expected!r}")
    leftovers = sorted(set(os.listdir(path)) - {NOTES})
    check(not leftovers, f"files left beside the notes after {what}: {leftovers}")


def hold_notes(session, args, path):
    """A second process that holds the notes file open, sharing nothing; the marker
    file that releases it."""
    name = os.path.basename(path)
    ready = os.path.join(args.artifacts, f"{name}.held")
    release = os.path.join(args.artifacts, f"{name}.release")
    with open(os.path.join(args.artifacts, f"{name}.holder.log"), "wb") as log:
        holder = session.popen([args.probe, "hold", windows_path(os.path.join(path, NOTES)),
                                windows_path(ready), windows_path(release), "60000"], log)
    session.others.append(holder)
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        check(holder.poll() is None, f"the holder ended with {holder.returncode}")
        check(time.monotonic() < deadline, "the holder did not open the notes file within 30 s")
        time.sleep(0.05)
    return holder, release


def typed_and_held(session, args, notes_dir, name, step):
    """Typing in a fresh run whose notes file another process then holds: the notes'
    directory, the program, its id, the holder and the marker file that releases it."""
    path = fresh_notes(session, notes_dir, name)
    program, pid = start_and_type(session, args, path, name, step)
    holder, release = hold_notes(session, args, path)
    return path, program, pid, holder, release


def let_go(holder, release):
    open(release, "wb").close()
    check(holder.wait(timeout=30) == 0, "the holder did not hold the file until released")


def run_test(session, args, notes_dir, step):
    for name, way_out in (("exit", by_exit), ("close-request", by_close_request),
                          ("end-of-session", by_end_of_session),
                          ("wine-ends-the-session", by_wine_ending_the_session)):
        step(f"way out: {name}")
        path = fresh_notes(session, notes_dir, name)
        program, pid = start_and_type(session, args, path, name, step)
        way_out(session, program, pid, step)
        check_kept(path, NOTES_AFTER, name)

    for shown in (False, True):
        step(f"Exit with unmodified notes, the window {'shown' if shown else 'never shown'}")
        path = fresh_notes(session, notes_dir, f"unmodified-{int(shown)}")
        before = file_state(os.path.join(path, NOTES))
        program, pid = start_program(session, args, path, f"unmodified-{int(shown)}.log")
        if shown:
            open_notes_window(session, pid, step)
        exit_from_tray(session, program, step)
        check(file_state(os.path.join(path, NOTES)) == before,
              "Exit wrote notes that were not modified")
        check_kept(path, NOTES_BEFORE, "Exit with unmodified notes")

    step("Exit while another process holds the notes file")
    path, program, pid, holder, release = typed_and_held(session, args, notes_dir, "held", step)
    click_tray_exit(session, step)
    ok, text = session.probe("box", pid, str(END_MS))
    check(ok and text == "Cannot create file scrivlo.svl.", f"the box at Exit said {text!r}")
    wait_for_end(session, program, "the failed save at Exit")
    let_go(holder, release)
    check_kept(path, NOTES_BEFORE, "the failed save at Exit")

    step("the end of the session while another process holds the notes file")
    path, program, pid, holder, release = typed_and_held(session, args, notes_dir,
                                                         "held-at-log-off", step)
    # A box would keep the program from ending: the failed save is dropped.
    by_end_of_session(session, program, pid, step)
    let_go(holder, release)
    check_kept(path, NOTES_BEFORE, "the failed save at the end of the session")

    step("a font name stored as a number")
    path = fresh_notes(session, notes_dir, "bad-setting", FName=("REG_DWORD", "5"))
    program, pid = start_program(session, args, path, "bad-setting.log")
    ok, text = session.probe("box", pid, str(END_MS))
    check(ok and text == "Invalid data type for 'FName'", f"the box at start-up said {text!r}")
    open_notes_window(session, pid, step)
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused ({focused})")
    session.xdotool("type", "--delay", "20", TYPED)
    ok, text = session.probe("memo", CAPTION, pid, hex_of(NOTES_AFTER), "10000")
    check(ok, f"after typing the memo holds {text} (hex)")
    session.xdotool("key", "alt+F4")
    ok, text = session.probe("box", pid, str(END_MS))
    check(ok and text == "Invalid data type for 'FName'", f"the box at the close said {text!r}")
    ok, line = session.probe("window", CAPTION, "hidden", str(END_MS), pid)
    check(ok, f"the notes window stays open after the close ({line})")
    check_kept(path, NOTES_AFTER, "the close with a bad setting")
    exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
