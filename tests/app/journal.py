#!/usr/bin/env python3
"""The notes journal through the real program: a journal equal to the notes file is
removed without a word; a journal that cannot be read (a directory of that name) is
left and the file loads as before; a full disk while journalling shows no box and the
next close still saves; and every orderly way out (Save Notes, Close, the auto-save,
Exit, a close request of the application's window, the end of the session) leaves no
journal behind.

Input goes through xdotool; the windows are looked at with the probe. Every wait is
bounded."""
import errno
import os
import subprocess
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, NOTES, Failure, check, click_tray_item, exit_from_tray,
                     hex_of, main, open_notes_window, start_program)

JOURNAL = NOTES + ".journal"
# The auto-save ticks 60 s after the start; a journal is due 2 s after the last change.
AUTO_SAVE_S, JOURNAL_S = 60, 2


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        check(time.monotonic() < deadline, f"{what} did not happen within {seconds} s")
        time.sleep(0.05)


def no_box(session, pid, seconds, what):
    ok, text = session.probe("box-text", CAPTION, pid, str(int(seconds * 1000)))
    check(not ok, f"{what}: a box says {text!r}")


def start_and_show(session, args, path, name, step):
    program, pid = start_program(session, args, path, f"{name}.log")
    open_notes_window(session, pid, step)
    no_box(session, pid, 0.5, f"{name}, first showing")
    return program, pid


def type_at_end(session, pid, memo_before, typed):
    ok, focused = session.probe("focus", CAPTION, pid, "10000")
    check(ok, f"the memo does not have the keyboard ({focused})")
    session.xdotool("key", "ctrl+End")
    session.xdotool("type", "--delay", "10", typed.decode())
    ok, text = session.probe("memo", CAPTION, pid, hex_of(memo_before + typed), "10000")
    check(ok, f"after typing the memo holds {text} (hex), not {memo_before + typed!r}")
    return memo_before + typed


def wait_for_end(program, what):
    try:
        code = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program still runs 20 s after {what}")
    check(code == 0, f"the program ended with exit code {code} after {what}")


def equal_journal(session, args, notes_dir, step):
    path = os.path.join(notes_dir, "equal")
    os.makedirs(path)
    for name in (NOTES, JOURNAL):
        with open(os.path.join(path, name), "wb") as f:
            f.write(b"the same notes\r\n")
    step("a journal equal to the notes file")
    program, pid = start_and_show(session, args, path, "equal", step)
    check(not os.path.exists(os.path.join(path, JOURNAL)), "the equal journal is still there")
    ok, text = session.probe("memo", CAPTION, pid, hex_of(b"the same notes\r\n"), "5000")
    check(ok, f"the memo holds {text} (hex)")
    exit_from_tray(session, program, step)
    check(sorted(os.listdir(path)) == [NOTES], f"beside the notes: {os.listdir(path)}")


def unreadable_journal(session, args, notes_dir, step):
    path = os.path.join(notes_dir, "unreadable")
    os.makedirs(os.path.join(path, JOURNAL))
    with open(os.path.join(path, NOTES), "wb") as f:
        f.write(b"notes\r\n")
    step("a directory named scrivlo.svl.journal")
    program, pid = start_and_show(session, args, path, "unreadable", step)
    memo = type_at_end(session, pid, b"notes\r\n", b"typed")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    check(read(os.path.join(path, NOTES)) == memo, "the close did not save the typed notes")
    check(os.path.isdir(os.path.join(path, JOURNAL)), "the journal directory was touched")
    exit_from_tray(session, program, step)
    check(sorted(os.listdir(path)) == [NOTES, JOURNAL], f"beside the notes: {os.listdir(path)}")


def small_fs_dir(session):
    """The test session's small file system as a Unix path, or None."""
    windows = session.env.get("SCRIVLO_TEST_SMALLFS", "")
    if not windows.upper().startswith("Z:"):
        return None
    path = windows[2:].replace("\\", "/")
    return path if os.path.isdir(path) else None


def fill(path):
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"f" * 4096)
        except OSError as e:
            check(e.errno == errno.ENOSPC, f"filling the disk: {e}")


def full_disk(session, args, notes_dir, step):
    small = small_fs_dir(session)
    if small is None:
        step("no small file system in this session: full-disk case not run")
        return
    path = os.path.join(small, "journal-full")
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    with open(os.path.join(path, NOTES), "wb") as f:
        f.write(b"notes\r\n")
    step("a full disk while journalling")
    filler = os.path.join(path, "filler")
    try:
        program, pid = start_and_show(session, args, path, "full", step)
        fill(filler)
        memo = type_at_end(session, pid, b"notes\r\n", b"typed on a full disk " * 10)
        no_box(session, pid, JOURNAL_S + 2, "the journal on a full disk")
        check(sorted(os.listdir(path)) == ["filler", NOTES],
              f"beside the notes on a full disk: {os.listdir(path)}")
        os.remove(filler)
        session.xdotool("key", "alt+F4")
        ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
        check(ok, f"the notes window is still visible after Alt+F4 ({line})")
        check(read(os.path.join(path, NOTES)) == memo, "the close did not save the typed notes")
        exit_from_tray(session, program, step)
        check(sorted(os.listdir(path)) == [NOTES], f"beside the notes: {os.listdir(path)}")
    finally:
        if os.path.exists(filler):
            os.remove(filler)


def orderly_ends(session, args, notes_dir, step):
    path = os.path.join(notes_dir, "ends")
    os.makedirs(path)
    notes_path, journal_path = os.path.join(path, NOTES), os.path.join(path, JOURNAL)
    memo = b"ends\r\n"
    with open(notes_path, "wb") as f:
        f.write(memo)

    def journalled(memo):
        wait_until(lambda: os.path.exists(journal_path) and read(journal_path) == memo,
                   JOURNAL_S + 8, "the journal of the typed notes")

    def saved_without_journal(memo, what):
        wait_until(lambda: not os.path.exists(journal_path), 5, f"the journal's removal by {what}")
        check(read(notes_path) == memo, f"{what} did not save the memo")
        check(sorted(os.listdir(path)) == [NOTES], f"beside the notes after {what}: {os.listdir(path)}")

    started = time.monotonic()
    program, pid = start_and_show(session, args, path, "ends", step)
    memo = type_at_end(session, pid, memo, b"a")
    journalled(memo)
    check(read(notes_path) == b"ends\r\n", "the journal wrote the notes file")
    step("Save Notes")
    click_tray_item(session, "Save Notes")
    saved_without_journal(memo, "Save Notes")

    open_notes_window(session, pid, step)  # the tray menu took the keyboard
    memo = type_at_end(session, pid, memo, b"b")
    journalled(memo)
    step("Close")
    session.xdotool("key", "alt+F4")
    ok, line = session.probe("window", CAPTION, "hidden", "10000", pid)
    check(ok, f"the notes window is still visible after Alt+F4 ({line})")
    saved_without_journal(memo, "Close")

    open_notes_window(session, pid, step)
    memo = type_at_end(session, pid, memo, b"c")
    journalled(memo)
    step("the auto-save")
    wait_until(lambda: not os.path.exists(journal_path),
               max(5, AUTO_SAVE_S - (time.monotonic() - started) + 10), "the auto-save")
    saved_without_journal(memo, "the auto-save")

    memo = type_at_end(session, pid, memo, b"d")
    journalled(memo)
    exit_from_tray(session, program, step)
    saved_without_journal(memo, "Exit")

    ends = (("close request", lambda pid: ("post", "ScrivloApplication", pid, "16")),
            ("end of the session", lambda pid: ("endsession", pid, "5000")))
    for name, probe_args in ends:
        program, pid = start_and_show(session, args, path, name.replace(" ", "-"), step)
        memo = type_at_end(session, pid, memo, name[0].encode())
        journalled(memo)
        step(name)
        ok, line = session.probe(*probe_args(pid))
        check(ok, f"{name}: {line}")
        wait_for_end(program, name)
        session.program = None
        saved_without_journal(memo, name)


# The cases in two groups that the test run gives a desktop each: the journal files
# that are met at a start, and the ways out (a minute long, for the auto-save).
CASES = {"files": (equal_journal, unreadable_journal, full_disk), "ends": (orderly_ends,)}


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    for name in CASES if args.cases == "all" else (args.cases,):
        for case in CASES[name]:
            case(session, args, notes_dir, step)


def options(parser):
    parser.add_argument("--cases", choices=("all", *CASES), default="all")


if __name__ == "__main__":
    sys.exit(main(run_test, options=options))
