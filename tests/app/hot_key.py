#!/usr/bin/env python3
"""The global hot key, with the real keys in the test run's virtual desktop: while
another program's window has the focus, Ctrl+Alt+N shows the notes window in front with
the memo focused; pressed again while the notes are in front it closes them, saving as
Close saves; pressed while they are open behind another window it brings them to the
front. A key that another program holds gives one box that names it and how to choose
another, and the program works on. The setting's values: a key, another type, a text
that names no key, "None". The File > Hot Key... dialog sets a key with the hot-key
control, and "None".

Keys and clicks go through xdotool; the other program is the probe's window, which can
hold a hot key itself. Every wait is bounded."""
import os
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, KEY, NOTES, check, exit_from_tray, main,
                     open_notes_window, registry_value, start_program)

WAIT_MS = "10000"
OTHER = "Other Program"
OTHER_POINT = ("250", "160")
MOD_ALT, MOD_CONTROL = 1, 2
KEY_J, KEY_K, KEY_N = 0x4A, 0x4B, 0x4E


def run_test(session, args, notes_dir, step):
    counter = [0]

    def other_program(modifiers=0, key=0):
        """The probe's window in front, holding the hot key when one is given; returns
        its release file and (for a key) whether it got it."""
        counter[0] += 1
        release = os.path.join(args.artifacts, f"release-{counter[0]}")
        log_path = os.path.join(args.artifacts, f"other-{counter[0]}.log")
        with open(log_path, "wb") as log:
            other = session.popen([args.probe, "other-window", OTHER, str(modifiers), str(key),
                                   "Z:" + release.replace("/", "\\"), "120000"], log)
        session.others.append(other)
        ok, line = session.probe("another", OTHER, "1", WAIT_MS)
        check(ok, f"the other program's window did not appear ({line})")
        held = None
        if key:
            deadline = time.monotonic() + 20
            while held is None and time.monotonic() < deadline:
                with open(log_path) as f:
                    words = f.read().split()
                held = "held" in words if ("held" in words or "refused" in words) else None
            check(held is not None, "the other program did not say whether it got the key")
        return release, log_path, held

    def end_other(release):
        open(release, "w").close()
        for other in session.others:
            if other.poll() is None:
                other.wait(timeout=15)
        session.others.clear()

    def focus_other():
        session.xdotool("mousemove", *OTHER_POINT, "click", "1")

    def expect_notes_in_front(pid, after):
        ok, line = session.probe("focus", CAPTION, pid, WAIT_MS)
        check(ok, f"{after}: the notes window is not in front with the memo focused ({line})")

    def expect_hidden(pid, after):
        ok, line = session.probe("window", CAPTION, "hidden", WAIT_MS, pid)
        check(ok, f"{after}: the notes window is still visible ({line})")

    def start(log_name):
        return start_program(session, args, notes_dir, log_name)

    def expect_box(pid, parts, after):
        ok, text = session.probe("box-text", "Scrivlo 4.0", pid, WAIT_MS)
        check(ok and all(p in text for p in parts), f"{after}: the box says {text!r}")
        ok, _ = session.probe("box", pid, WAIT_MS)
        check(ok, f"{after}: the box did not close on OK")

    def set_value(kind, data):
        result = session.wine("reg", "add", KEY, "/v", "HotKey", "/t", kind, "/d", data, "/f")
        check(result.returncode == 0, f"reg add failed: {result.stdout}{result.stderr}")

    def click_dialog_button(pid, text):
        ok, point = session.probe("button", "#32770:Hot Key", text, pid)
        check(ok, f"no {text} button in the Hot Key dialog")
        session.xdotool("mousemove", *point.split(), "click", "1")

    def choose_hot_key(pid, choose, stored):
        """File > Hot Key..., the keys or clicks of choose, and the value it stores."""
        session.xdotool("key", "alt+f", "h")
        ok, line = session.probe("dialog", "Hot Key", pid, WAIT_MS)
        check(ok, "no Hot Key dialog after File > Hot Key...")
        choose()
        ok, line = session.probe("window", "Hot Key", "hidden", WAIT_MS, pid)
        check(ok, f"the Hot Key dialog is still open after choosing {stored}")
        value = registry_value(session, KEY, "HotKey")
        check(value == ("REG_SZ", stored), f"HotKey is {value} after choosing {stored}")

    session.wine("reg", "delete", COMPANY_KEY, "/f")

    step("Ctrl+Alt+N from another program's window shows the notes")
    release, _, _ = other_program()
    program, pid = start("program.log")
    focus_other()
    session.xdotool("key", "ctrl+alt+n")
    expect_notes_in_front(pid, "after Ctrl+Alt+N in the other window")
    session.xdotool("type", "--delay", "20", "hot key notes")
    ok, shown = session.probe("memo", CAPTION, pid, b"hot key notes".hex(), WAIT_MS)
    check(ok, f"the memo holds {shown} after typing")

    step("Ctrl+Alt+N again, with the notes in front, closes them and saves")
    session.xdotool("key", "ctrl+alt+n")
    expect_hidden(pid, "after the second Ctrl+Alt+N")
    with open(os.path.join(notes_dir, NOTES), "rb") as f:
        saved = f.read()
    check(saved == b"hot key notes", f"the notes file holds {saved!r} after the hot key closed it")

    step("Ctrl+Alt+N shows them again; behind the other window it brings them to the front")
    focus_other()
    session.xdotool("key", "ctrl+alt+n")
    expect_notes_in_front(pid, "after Ctrl+Alt+N once more")
    focus_other()
    ok, line = session.probe("focus", CAPTION, pid, "0")
    check(not ok, "the notes window stayed in front after a click on the other window")
    session.xdotool("key", "ctrl+alt+n")
    expect_notes_in_front(pid, "after Ctrl+Alt+N with the notes behind the other window")

    step("File > Hot Key...: Ctrl+Alt+J with the hot-key control, then OK")
    choose_hot_key(pid, lambda: session.xdotool("key", "ctrl+alt+j", "Return"), "Ctrl+Alt+J")
    end_other(release)
    release, _, held = other_program(MOD_CONTROL | MOD_ALT, KEY_N)
    check(held, "Ctrl+Alt+N is still held by the program after it chose Ctrl+Alt+J")
    end_other(release)
    release, _, held = other_program(MOD_CONTROL | MOD_ALT, KEY_J)
    check(not held, "another program could take Ctrl+Alt+J after the program chose it")
    end_other(release)

    step("Ctrl+Alt+J brings the notes to the front; File > Hot Key...: None")
    release, _, _ = other_program()
    focus_other()
    session.xdotool("key", "ctrl+alt+j")
    expect_notes_in_front(pid, "after Ctrl+Alt+J")
    choose_hot_key(pid, lambda: (click_dialog_button(pid, "None"),
                                 click_dialog_button(pid, "OK")), "None")
    end_other(release)
    release, _, held = other_program(MOD_CONTROL | MOD_ALT, KEY_J)
    check(held, "Ctrl+Alt+J is still held by the program after None")
    end_other(release)
    exit_from_tray(session, program, step)

    step("a key another program holds: one box naming it, and the program works on")
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    os.remove(os.path.join(notes_dir, NOTES))
    release, holder_log, held = other_program(MOD_CONTROL | MOD_ALT, KEY_N)
    check(held, "the other program could not take Ctrl+Alt+N")
    program, pid = start("held.log")
    expect_box(pid, ["Ctrl+Alt+N", "another program", "File > Hot Key..."],
               "with Ctrl+Alt+N held by another program")
    open_notes_window(session, pid, step)
    expect_notes_in_front(pid, "after a tray click")
    session.xdotool("type", "--delay", "20", "still works")
    ok, shown = session.probe("memo", CAPTION, pid, b"still works".hex(), WAIT_MS)
    check(ok, f"the memo holds {shown} after typing")
    focus_other()
    session.xdotool("key", "ctrl+alt+n")
    deadline = time.monotonic() + 10
    pressed = False
    while not pressed and time.monotonic() < deadline:
        with open(holder_log) as f:
            pressed = "pressed" in f.read().split()
    check(pressed, "the key's holder did not get Ctrl+Alt+N")
    exit_from_tray(session, program, step)
    end_other(release)

    # (the value, how it is stored, the box it gives or None, the key the program holds)
    values = [
        ("a key", "REG_SZ", "Ctrl+Alt+K", None, KEY_K),
        ("another type", "REG_DWORD", "5", "Invalid data type for 'HotKey'", KEY_N),
        ("no key", "REG_SZ", "Ctrl+Banana", None, KEY_N),
        ("None", "REG_SZ", "None", None, None),
    ]
    for name, kind, data, box, key in values:
        step(f"the setting holds {name}: {kind} {data!r}")
        session.wine("reg", "delete", COMPANY_KEY, "/f")
        set_value(kind, data)
        program, pid = start(f"value-{kind}-{data}.log")
        if box:
            expect_box(pid, [box], f"with HotKey {kind} {data!r}")
        for other_key in (KEY_K, KEY_N):
            release, _, held = other_program(MOD_CONTROL | MOD_ALT, other_key)
            check(held == (other_key != key),
                  f"with HotKey {kind} {data!r} another program "
                  f"{'got' if held else 'did not get'} Ctrl+Alt+{chr(other_key)}")
            end_other(release)
        if key:
            release, _, _ = other_program()
            focus_other()
            session.xdotool("key", f"ctrl+alt+{chr(key).lower()}")
            expect_notes_in_front(pid, f"after Ctrl+Alt+{chr(key)} with HotKey {data!r}")
            end_other(release)
        exit_from_tray(session, program, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
