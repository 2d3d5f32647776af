#!/usr/bin/env python3
"""DLLs only from the system folder: a copy of the program in a folder that also holds
DLLs of the system's names (each writes NAME.loaded beside itself when it is loaded)
starts, shows its notes, prints them, mails them over TLS (port 465 of the test run's
submission server, with the sign-in, where the run has that server) and ends, and none
of those DLLs was loaded. The folder is the program's current directory too. That a planted DLL does write its marker
when it is loaded is seen first, with rundll32.

Wine prefers its own builtin DLLs to any file of a system name; for this program file
the prefix is told to prefer files ("native, builtin"), so that Wine's loader searches
as Windows' does: the program file before this change loaded the planted comctl32 and
wsock32 at its start that way (and could not start).

Every wait is bounded."""
import os
import shutil
import sys

from desktop import (Failure, check, exit_from_tray, main, open_notes_window, start_program,
                     wait_for_page, windows_path)
from submission_e2e import (BASE, PASSWORD, STATE, USER, open_mail_dialog, sign_in_shows,
                            stored, wait_stored)

# The DLLs that the program loads later or once imported; not the known DLLs, which
# Windows takes from its own folder whatever lies beside a program.
PLANTED = ["comctl32.dll", "comdlg32.dll", "winspool.drv", "secur32.dll", "crypt32.dll",
           "uxtheme.dll", "wsock32.dll"]
OVERRIDES = r"HKCU\Software\Wine\AppDefaults\scrivlo.exe\DllOverrides"


def run_test(session, args, notes_dir, step):
    planted = os.environ["SCRIVLO_PLANTED_DLL"]
    trial = os.path.join(args.artifacts, "trial.dll")
    shutil.copy(planted, trial)
    session.wine("rundll32", windows_path(trial) + ",Announce")
    check(os.path.exists(trial + ".loaded"), "the planted DLL writes no marker when loaded")
    step("a planted DLL, loaded, writes its marker")

    program = os.path.join(notes_dir, "scrivlo.exe")
    shutil.copy(args.program, program)
    for name in PLANTED:
        shutil.copy(planted, os.path.join(notes_dir, name))
    args.program = program
    for name in PLANTED:
        stem = name[:-4] if name.endswith(".dll") else name
        result = session.wine("reg", "add", OVERRIDES, "/v", stem, "/d", "native,builtin", "/f")
        check(result.returncode == 0, f"no override for {name}: {result.stderr}")
    try:
        planted_run(session, args, notes_dir, step)
    finally:
        session.wine("reg", "delete", r"HKCU\Software\Wine\AppDefaults\scrivlo.exe", "/f")


def loaded(notes_dir):
    return sorted(n[:-len(".loaded")] for n in os.listdir(notes_dir) if n.endswith(".loaded"))


def planted_run(session, args, notes_dir, step):
    try:
        proc, pid = start_program(session, args, notes_dir, "scrivlo.log")
    except Failure as e:
        raise Failure(f"{e}; loaded from the program's folder: {loaded(notes_dir)}")
    open_notes_window(session, pid, step)

    page = os.path.join(args.session, "print", "printer1.ps")
    if os.path.exists(page):
        os.remove(page)
    session.xdotool("key", "alt+f")
    session.xdotool("key", "p")
    check(wait_for_page(page, 30).rstrip().endswith(b"%%EOF"),
          "the notes were not printed within 30 s")
    step("printed")

    if os.path.exists(os.path.join(STATE, "unavailable")):
        step(f"no submission servers on {BASE} here: no mail over TLS in this run")
    else:
        mail_over_tls(session, pid, step)
    exit_from_tray(session, proc, step)
    check(not loaded(notes_dir), f"the program loaded DLLs from its own folder: {loaded(notes_dir)}")
    step(f"none of {len(PLANTED)} planted DLLs was loaded")


def mail_over_tls(session, pid, step):
    sent = stored("implicit")
    open_mail_dialog(session, pid)
    for i, text in enumerate([USER, "you@example.test", "Planted DLLs", f"{BASE}:465"]):
        if i:
            session.xdotool("key", "Tab")
        session.xdotool("type", "--delay", "10", text)
    session.xdotool("key", "Return")
    sign_in_shows(session, pid)
    session.xdotool("type", "--delay", "10", PASSWORD)
    session.xdotool("key", "Return")
    raw, _ = wait_stored("implicit", sent + 1)
    check(b"\r\nSubject: Planted DLLs\r\n" in raw, f"not the message sent: {raw[:300]!r}")
    step("mailed over TLS")


if __name__ == "__main__":
    sys.exit(main(run_test))
