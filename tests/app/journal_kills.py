#!/usr/bin/env python3
"""A killed program loses no more than the last two seconds of typing. The program is
started, shown, typed into and killed (kill -9 of its Wine process) at a random moment
after the typing, 50 times in one run (or --kills N; the test run spreads its 50 over
several desktops at once): half of them within the two seconds' pause, half
after the journal was seen to hold the typing. Before each start the notes journal on the
disk must hold at least what it was seen to hold and at most what was typed; after each
start the memo holds it, with the recovery message when it differs from the notes file.
At the end a close saves the memo and keeps the earlier file as scrivlo.svl.bak, and
nothing else is left beside the notes.

Input goes through xdotool; the windows are looked at with the probe. Every wait is
bounded, and the whole run stops at its own deadline."""
import os
import random
import signal
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, NOTES, TRAY_ICON, Failure, check, exit_from_tray, hex_of,
                     main, start_program)

JOURNAL = NOTES + ".journal"
RECOVERED = ("Scrivlo recovered notes that were typed before it last ended unexpectedly. The "
             "earlier notes file is kept as scrivlo.svl.bak when these notes are saved.")
NOTES_BEFORE = b"notes from before the kills\r\n"
# The journal is due two seconds after the last change. A kill within that pause may lose
# the typing; for a kill after it the run first waits until the journal holds the typing
# (a loaded machine may take longer than the pause to write it), bounded by JOURNAL_DUE_S.
PAUSE_S, JOURNAL_DUE_S = 2.0, 10.0
KILLS = 50
# The run's own deadline: a start, a showing, the typing and its journal take about
# three seconds a kill on a busy machine; the limit leaves room for three times that.
SECONDS_PER_KILL, RUN_MIN_S = 9, 60


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_for_journal(path, expected, deadline):
    """The moment the journal first holds expected, or None at the deadline."""
    while time.monotonic() < deadline:
        if read_or_none(path) == expected:
            return time.monotonic()
        time.sleep(0.02)
    return None


def show_notes(session, pid, expect_box, step):
    """Left-clicks the tray icon until the notes window shows, pressing OK on the
    recovery message when one is expected; whether it showed."""
    for attempt in range(1, 6):
        session.xdotool("mousemove", *map(str, TRAY_ICON), "click", "1")
        if expect_box:
            ok, text = session.probe("box-text", CAPTION, pid, "4000")
            if not ok:
                continue
            check(text == RECOVERED, f"the box says {text!r}")
            session.xdotool("key", "Return")
        ok, line = session.probe("window", CAPTION, "visible", "4000" if not expect_box else "10000", pid)
        if ok:
            return
    raise Failure(f"no notes window after {attempt} clicks on the tray icon")


def kill_run(session, args, notes_dir, step):
    notes_path = os.path.join(notes_dir, NOTES)
    journal_path = os.path.join(notes_dir, JOURNAL)
    with open(notes_path, "wb") as f:
        f.write(NOTES_BEFORE)
    kills = args.kills
    run_limit = max(RUN_MIN_S, SECONDS_PER_KILL * kills)
    seed = random.randrange(1 << 30)
    rng = random.Random(seed)
    step(f"{kills} kills, seed {seed}")
    deadline = time.monotonic() + run_limit
    at_least = at_most = NOTES_BEFORE
    counts = {"recovered at the start": 0, "killed after the pause": 0,
              "killed within the pause, typing kept": 0, "killed within the pause, typing lost": 0}
    within = False
    slowest_journal = 0.0
    for kill in range(kills + 1):
        check(time.monotonic() < deadline, f"the run took longer than {run_limit} s ({kill} kills)")
        journal = read_or_none(journal_path)
        notes = read_or_none(notes_path)
        check(notes == NOTES_BEFORE, f"kill {kill}: the notes file changed without a save")
        held = journal if journal is not None else notes
        check(at_most.startswith(held) and len(held) >= len(at_least),
              f"after kill {kill}: the journal holds {held!r}; typed {at_most!r}, "
              f"at least {len(at_least)} bytes of it expected")
        if kill > 0 and not within:
            counts["killed after the pause"] += 1
        elif kill > 0:
            counts["killed within the pause, typing " + ("kept" if held == at_most else "lost")] += 1
        recovering = held != notes
        counts["recovered at the start"] += recovering
        program, pid = start_program(session, args, notes_dir, f"program-{kill}.log")
        show_notes(session, pid, recovering, step)
        ok, text = session.probe("memo", CAPTION, pid, hex_of(held), "10000")
        check(ok, f"start {kill}: the memo holds {text} (hex), not the journal's {held!r}")
        if kill == kills:
            break
        ok, focused = session.probe("focus", CAPTION, pid, "10000")
        check(ok, f"start {kill}: the memo does not have the keyboard ({focused})")
        typed = f"k{kill:02d} ".encode()
        session.xdotool("key", "ctrl+End")
        session.xdotool("type", "--delay", "10", typed.decode())
        ok, text = session.probe("memo", CAPTION, pid, hex_of(held + typed), "10000")
        check(ok, f"start {kill}: after typing the memo holds {text} (hex)")
        seen = time.monotonic()
        # The moment of the kill, random on purpose: half of them within the pause, half
        # after the journal was written (it must then hold the typing).
        within = rng.random() < 0.5
        if within:
            time.sleep(max(0.0, seen + rng.uniform(0.0, PAUSE_S) - time.monotonic()))
        else:
            written = wait_for_journal(journal_path, held + typed, seen + JOURNAL_DUE_S)
            check(written is not None,
                  f"start {kill}: the journal did not hold the typing {JOURNAL_DUE_S} s after it")
            slowest_journal = max(slowest_journal, written - seen)
            time.sleep(rng.uniform(0.0, 0.5))
        os.kill(program.pid, signal.SIGKILL)
        program.wait(timeout=10)
        session.program = None
        at_most = held + typed
        at_least = held if within else at_most
    step(f"{kills} kills: " + ", ".join(f"{name} {n}" for name, n in counts.items()) +
         f"; the journal held the typing at most {slowest_journal:.2f} s after it was seen")

    step("a close saves the recovered notes and keeps the earlier file")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    with open(notes_path, "rb") as f:
        saved = f.read()
    check(saved == held, f"the notes file holds {saved!r}, not the memo's {held!r}")
    if held != NOTES_BEFORE:
        with open(notes_path + ".bak", "rb") as f:
            backup = f.read()
        check(backup == NOTES_BEFORE, f"scrivlo.svl.bak holds {backup!r}, not the earlier file")
    exit_from_tray(session, program, step)
    leftovers = sorted(set(os.listdir(notes_dir)) - {NOTES, NOTES + ".bak"})
    check(not leftovers, f"files left beside the notes: {leftovers}")


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    kill_run(session, args, notes_dir, step)


def options(parser):
    parser.add_argument("--kills", type=int, default=KILLS, help="how many kills in this run")


if __name__ == "__main__":
    sys.exit(main(run_test, options=options))
