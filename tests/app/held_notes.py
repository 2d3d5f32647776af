#!/usr/bin/env python3
"""Typed text survives a notes file that another program held at the first showing:
the tray click shows the load's error, the user dismisses it and types, the other
program lets the file go, and the close writes the typed text after keeping the old
bytes as scrivlo.svl.bak. Then the program is killed in the middle of saves of a few
MiB of notes, and each restart loads whole notes and leaves no temporary behind.

Input goes through xdotool; the windows are looked at with the probe; the holder is
the probe's "hold" command, a second Windows process. Every wait is bounded."""
import os
import random
import signal
import subprocess
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, MENU_BORDER, NOTES, TRAY_ICON, Failure, check, hex_of,
                     main, open_notes_window, start_program)

NOTES_BEFORE = b"notes from before\r\nsecond line"
TYPED = "typed while held"


def exit_from_tray(session, program, step):
    """Exit, the tray menu's last item, whatever the height of the menu's items (they
    were seen 16 pixels high in a desktop of its first run and 17 later)."""
    step("right click on the tray icon, then Exit")
    session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "3")
    ok, line = session.probe("menu", "10000")
    check(ok, "no popup menu after a right click on the tray icon")
    left, top, right, bottom = (int(w) for w in line.split())
    session.xdotool("mousemove", str((left + right) // 2), str(bottom - MENU_BORDER - 8), "click", "1")
    try:
        code = program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("the program still runs 15 s after Exit was clicked")
    check(code == 0, f"the program ended with exit code {code}")
    session.program = None


def dismiss_boxes(session, pid, expected_text, step):
    """Presses Return on each error box that shows; their number."""
    seen = 0
    while True:
        ok, text = session.probe("box-text", CAPTION, pid, "10000" if seen == 0 else "3000")
        if not ok:
            return seen
        check(text == expected_text, f"the box says {text!r}, not {expected_text!r}")
        seen += 1
        session.xdotool("key", "Return")
        ok, line = session.probe("window", CAPTION, "visible", "5000", pid)
        check(seen < 5, f"error boxes keep coming ({seen})")


def held_at_first_showing(session, args, notes_dir, step):
    notes_path = os.path.join(notes_dir, NOTES)
    backup_path = notes_path + ".bak"
    release = os.path.join(notes_dir, "release")
    with open(notes_path, "wb") as f:
        f.write(NOTES_BEFORE)

    step("another program holds the notes file")
    ready = os.path.join(notes_dir, "held")
    with open(os.path.join(args.artifacts, "holder.out"), "wb") as out:
        holder = subprocess.Popen([args.wine_run, args.session, args.probe, "hold", NOTES, "held",
                                   "release", "60000"], cwd=notes_dir, env=session.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    session.others.append(holder)
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        check(holder.poll() is None, "the holder ended before it held the file")
        check(time.monotonic() < deadline, "the holder did not get the notes file within 30 s")
        time.sleep(0.1)

    program, pid = start_program(session, args, notes_dir, "program.log")
    step("left click on the tray icon: the load fails")
    session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "1")
    boxes = dismiss_boxes(session, pid, "Cannot open file scrivlo.svl.", step)
    check(boxes >= 1, "no error box although the notes file is held")
    step(f"dismissed {boxes} error box(es)")
    ok, line = session.probe("window", CAPTION, "visible", "10000", pid)
    check(ok, f"the notes window is not visible after the failed load ({line})")

    step("type into the empty memo")
    ok, focused = session.probe("focus", CAPTION, pid, "10000")
    check(ok, f"the memo does not have the keyboard ({focused})")
    session.xdotool("type", "--delay", "20", TYPED)
    ok, text = session.probe("memo", CAPTION, pid, hex_of(TYPED.encode()), "10000")
    check(ok, f"the memo holds {text} (hex), not the typed text")

    step("the other program lets the file go; Alt+F4")
    open(release, "wb").close()
    holder.wait(timeout=30)
    os.remove(release)
    os.remove(ready)
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    with open(notes_path, "rb") as f:
        notes = f.read()
    check(notes == TYPED.encode(), f"the notes file holds {notes!r}, not the typed text")
    with open(backup_path, "rb") as f:
        backup = f.read()
    check(backup == NOTES_BEFORE, f"scrivlo.svl.bak holds {backup!r}, not the old notes")
    exit_from_tray(session, program, step)
    leftovers = sorted(set(os.listdir(notes_dir)) - {NOTES, NOTES + ".bak"})
    check(not leftovers, f"files left beside the notes: {leftovers}")
    os.remove(backup_path)


def big_notes(generation):
    line = b"a line of notes that is long enough to fill the memo quickly abcdefgh\r\n"
    return b"generation %08d\r\n" % generation + line * (3 * 1024 * 1024 // len(line))


def memo_holds(session, pid, expected, seconds=60):
    """Whether the memo comes to hold `expected` within the time (too long for the
    probe's own comparison, which takes it on the command line)."""
    deadline = time.monotonic() + seconds
    while True:
        ok, text = session.probe("memo", CAPTION, pid)
        if ok and text == expected.hex():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.5)


def killed_during_saves(session, args, notes_dir, step, kills=3):
    """Kills the program (kill -9 of its Wine process) soon after a close started a save
    of 3 MiB; the file must be the whole old or new notes, and the next start must load
    them and remove what the killed save left."""
    notes_path = os.path.join(notes_dir, NOTES)
    with open(notes_path, "wb") as f:
        f.write(big_notes(0))
    old = big_notes(0)
    rng = random.Random()
    counts = {"old": 0, "new": 0}
    for kill in range(kills):
        program, pid = start_program(session, args, notes_dir, f"program-kill{kill}.log")
        open_notes_window(session, pid, step)
        check(memo_holds(session, pid, old), f"start {kill}: the memo does not hold the whole notes file")
        leftovers = [n for n in os.listdir(notes_dir) if n.endswith(".tmp")]
        step(f"start {kill}: whole notes loaded; temporaries before its save: {leftovers}")
        ok, focused = session.probe("focus", CAPTION, pid, "10000")
        check(ok, f"the memo does not have the keyboard ({focused})")
        session.xdotool("key", "ctrl+Home", "Delete")  # one character less: a new text
        new = old[1:]
        session.xdotool("key", "alt+F4")
        time.sleep(rng.uniform(0.0, 0.15))  # the moment of the kill: random on purpose
        os.kill(program.pid, signal.SIGKILL)
        program.wait(timeout=10)
        session.program = None
        with open(notes_path, "rb") as f:
            notes = f.read()
        if notes == old:
            counts["old"] += 1
        elif notes == new:
            counts["new"] += 1
            old = new
        else:
            raise Failure(f"after kill {kill} the notes file is {len(notes)} bytes of neither text")
    step(f"{kills} kills: old notes {counts['old']} times, new {counts['new']} times")

    program, pid = start_program(session, args, notes_dir, "program-after-kills.log")
    open_notes_window(session, pid, step)
    check(memo_holds(session, pid, old), "after the kills the memo does not hold the whole notes file")
    session.xdotool("key", "ctrl+End", "x")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "30000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    exit_from_tray(session, program, step)
    leftovers = sorted(set(os.listdir(notes_dir)) - {NOTES})
    check(not leftovers, f"files left beside the notes after a save: {leftovers}")


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    held_at_first_showing(session, args, notes_dir, step)
    killed_during_saves(session, args, notes_dir, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
