#!/usr/bin/env python3
"""The notes file among other programs, through the real program and real second
processes: files that other editors wrote (UTF-8 with and without the mark, UTF-16 LE,
the code page), an editor that replaces the file while the program runs (each case of
the table), a second process holding the file around a save, a read-only journal, a
symbolic link as the notes file, and second starts through a linked folder, a mapped
drive letter and another drive's path. After each step scrivlo.svl, its backup and the
journal are compared byte for byte.

Input goes through xdotool; the windows are looked at with the probe. Every wait is
bounded."""
import os
import subprocess
import sys
import time

from desktop import (CAPTION, COMPANY_KEY, NOTES, Failure, check, exit_from_tray, main,
                     open_notes_window, start_program, windows_path)

BACKUP, JOURNAL = NOTES + ".bak", NOTES + ".journal"
MARK = b"\xef\xbb\xbf"
SAVED = "Notes Saved"
KEPT = SAVED + "; changed file kept as .bak"
JOURNAL_LEFT = SAVED + "; journal not removed"
# The auto-save ticks every 60 s from the start; a journal is due 2 s after a change.
AUTO_SAVE_S, JOURNAL_S = 60, 2
SECOND_START_MS = 20000


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_as_editors_do(path, data):
    """A new file beside, then renamed over the old one, as editors and sync tools save."""
    with open(path + ".editor-tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".editor-tmp", path)


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        check(time.monotonic() < deadline, f"{what} did not happen within {seconds} s")
        time.sleep(0.05)


class Pad:
    """One running copy of the program in one directory."""

    def __init__(self, session, args, directory, name, step):
        self.session, self.directory, self.step = session, directory, step
        self.program, self.pid = start_program(session, args, directory, f"{name}.log")
        self.started = time.monotonic()

    def path(self, name=NOTES):
        return os.path.join(self.directory, name)

    def show(self):
        open_notes_window(self.session, self.pid, self.step)

    def memo(self, text, seconds=10):
        ok, shown = self.session.probe("memo-utf8", CAPTION, self.pid, text.encode().hex(),
                                       str(seconds * 1000))
        check(ok, f"the memo holds {bytes.fromhex(shown) if shown != 'no memo' else shown!r}, "
                  f"not {text!r}")

    def type_at_end(self, shown, typed):
        ok, focused = self.session.probe("focus", CAPTION, self.pid, "10000")
        check(ok, f"the memo does not have the keyboard ({focused})")
        self.session.xdotool("key", "ctrl+End")
        self.session.xdotool("type", "--delay", "10", typed)
        self.memo(shown + typed)
        return shown + typed

    def close(self):
        self.session.xdotool("key", "alt+F4")
        ok, line = self.session.probe("window", CAPTION, "hidden", "10000", self.pid)
        check(ok, f"the notes window did not close with Alt+F4 ({line})")

    def save(self):
        self.session.xdotool("key", "alt+f", "s")

    def panel(self, index, text, seconds=10):
        ok, shown = self.session.probe("panel", CAPTION, self.pid, str(index), text,
                                       str(seconds * 1000))
        check(ok, f"panel {index} shows {shown!r}, not {text!r}")

    def no_box(self, seconds, what):
        ok, text = self.session.probe("box-text", CAPTION, self.pid, str(int(seconds * 1000)))
        check(not ok, f"{what}: a box says {text!r}")

    def files(self, notes, backup=None, journal=None, what=""):
        for name, expected in ((NOTES, notes), (BACKUP, backup), (JOURNAL, journal)):
            got = read(self.path(name))
            check(got == expected, f"{what}: {name} holds {got!r}, not {expected!r}")


def encodings(pad, step):
    """Files of other editors: each is shown with its characters, and a save writes it
    back in its encoding (UTF-16 as UTF-8 with the mark); code-page notes come back byte
    for byte."""
    cases = [
        ("UTF-8 without a mark", "caf\u00e9 \u20ac\r\n".encode(), "caf\u00e9 \u20ac\r\n", "!",
         "caf\u00e9 \u20ac\r\n!".encode()),
        ("UTF-8 with its mark", MARK + "na\u00efve\r\n".encode(), "na\u00efve\r\n", "!",
         MARK + "na\u00efve\r\n!".encode()),
        ("UTF-16 LE", b"\xff\xfe" + "\u00fcber\r\n".encode("utf-16-le"), "\u00fcber\r\n", "!",
         MARK + "\u00fcber\r\n!".encode()),
        ("the code page", "caf\u00e9 \u20ac\r\nend".encode("cp1252"), "caf\u00e9 \u20ac\r\nend", None,
         "caf\u00e9 \u20ac\r\nend".encode("cp1252")),
    ]
    for name, data, shown, typed, saved in cases:
        step(f"a notes file in {name}")
        # Written while the window is hidden: the next showing shows the file's text.
        write_as_editors_do(pad.path(), data)
        pad.show()
        pad.memo(shown)
        if typed:
            pad.type_at_end(shown, typed)
        pad.close()
        pad.files(saved, what=name)

    step("UTF-8 beyond the code page: never a silent loss")
    greek = MARK + "\u03a9 \u65e5\u672c\r\n".encode()
    write_as_editors_do(pad.path(), greek)
    pad.show()
    pad.close()
    saved, kept = read(pad.path()), read(pad.path(BACKUP))
    check(saved == greek or kept == greek,
          f"UTF-8 beyond the code page: saved {saved!r}, backup {kept!r}: the notes are lost")
    if os.path.exists(pad.path(BACKUP)):
        os.remove(pad.path(BACKUP))


def outside_edits(pad, step):
    """Each way a save may meet a file that another program replaced: the file's bytes
    are kept as the backup first, and the status bar says so after a save by the menu."""
    cases = [
        # name, typed before the outside edit, typed after, how the save comes
        ("the window open, nothing typed, then Close", None, None, "close"),
        ("typed before the edit, then File > Save", "b", None, "save"),
        ("typed after the edit, then Close", None, "a", "close"),
        ("typed after the edit, then File > Save", None, "a", "save"),
        ("a tray click on the open window, then Close", None, None, "tray, close"),
    ]
    for name, before, after, how in cases:
        step(f"an outside edit: {name}")
        write_as_editors_do(pad.path(), b"notes")
        pad.show()
        shown = "notes"
        if before:
            shown = pad.type_at_end(shown, before)
        write_as_editors_do(pad.path(), b"edited elsewhere")
        if after:
            shown = pad.type_at_end(shown, after)
        if how.startswith("tray"):
            pad.show()
            pad.memo(shown)  # a tray click on a visible window loads nothing
        if how == "save":
            pad.save()
            pad.panel(2, KEPT)
            pad.files(shown.encode(), b"edited elsewhere", what=name)
            pad.close()
        else:
            pad.close()
        pad.files(shown.encode(), b"edited elsewhere", what=name)
        os.remove(pad.path(BACKUP))

    step("an outside edit after the close: the hidden auto-save leaves it")
    write_as_editors_do(pad.path(), b"notes")
    pad.show()
    pad.type_at_end("notes", " typed")
    pad.close()
    pad.files(b"notes typed", what="the close")
    write_as_editors_do(pad.path(), b"edited elsewhere")
    # Past the next tick of the auto-save, which found the memo saved and unchanged.
    since = time.monotonic() - pad.started
    wait_s = AUTO_SAVE_S - since % AUTO_SAVE_S + 3
    step(f"waiting {wait_s:.0f} s for the auto-save's tick")
    deadline = time.monotonic() + wait_s
    while time.monotonic() < deadline:
        check(read(pad.path()) == b"edited elsewhere", "the hidden auto-save wrote the notes file")
        time.sleep(0.5)
    pad.files(b"edited elsewhere", what="after the auto-save's tick")
    pad.show()
    pad.memo("edited elsewhere")
    pad.close()


def held_around_save(pad, args, step):
    """A second process holds the file around a save: 200 ms is waited out, 5 s gives the
    error as before."""
    step("another program holds the file 200 ms around File > Save")
    write_as_editors_do(pad.path(), b"notes")
    pad.show()
    shown = pad.type_at_end("notes", " held")
    ok, line = pad.session.probe("hold-around-save", windows_path(pad.path()), CAPTION, pad.pid,
                                 "200")
    check(ok, f"the holder failed: {line}")
    pad.panel(2, SAVED)
    pad.no_box(1, "a save over a file held 200 ms")
    pad.files(shown.encode(), what="held 200 ms")

    step("another program holds the file 5 s around File > Save")
    before = read(pad.path())
    shown = pad.type_at_end(shown, "!")
    with open(os.path.join(args.artifacts, "holder.out"), "wb") as out:
        holder = pad.session.popen([args.probe, "hold-around-save", windows_path(pad.path()),
                                    CAPTION, pad.pid, "5000"], out)
    pad.session.others.append(holder)
    ok, text = pad.session.probe("box-text", CAPTION, pad.pid, "10000")
    check(ok and text == "Cannot create file scrivlo.svl.",
          f"a save over a file held 5 s: the box says {text!r}")
    check(holder.poll() is None, "the holder let the file go before the error showed")
    pad.session.xdotool("key", "Return")
    check(holder.wait(timeout=20) == 0, "the holder failed")
    # The typing waits in the journal, written while the box was open.
    pad.files(before, journal=shown.encode(), what="held 5 s")
    pad.close()
    pad.files(shown.encode(), what="the close after the holder")


def journal_left_behind(pad, session, args, step):
    """A journal that a save cannot remove: read-only (a backup tool's mark), or held by
    another program through a save and Exit. The save says so, and the next start brings
    back no older notes."""
    step("a read-only journal")
    write_as_editors_do(pad.path(), b"notes")
    pad.show()
    shown = pad.type_at_end("notes", " journalled")
    wait_until(lambda: read(pad.path(JOURNAL)) == shown.encode(), JOURNAL_S + 8,
               "the journal of the typing")
    os.chmod(pad.path(JOURNAL), 0o444)
    pad.save()
    pad.panel(2, JOURNAL_LEFT)
    pad.files(shown.encode(), journal=shown.encode(), what="a save beside a read-only journal")
    os.chmod(pad.path(JOURNAL), 0o644)

    step("a journal held by another program through a save and Exit")
    ready, release = (os.path.join(args.artifacts, name) for name in ("journal-held", "release"))
    with open(os.path.join(args.artifacts, "journal-holder.out"), "wb") as out:
        holder = session.popen([args.probe, "hold", windows_path(pad.path(JOURNAL)),
                                windows_path(ready), windows_path(release), "60000"], out)
    session.others.append(holder)
    wait_until(lambda: os.path.exists(ready), 30, "the holder's hold on the journal")
    journalled = shown
    shown = pad.type_at_end(shown, " more")
    pad.save()
    pad.panel(2, JOURNAL_LEFT)
    exit_from_tray(session, pad.program, step)
    with open(release, "wb"):
        pass
    check(holder.wait(timeout=20) == 0, "the journal's holder failed")
    pad.files(shown.encode(), journal=journalled.encode(), what="Exit with the journal held")
    again = Pad(session, args, pad.directory, "after-journal", step)
    again.show()
    again.no_box(2, "the start after a journal that could not be removed")
    again.memo(shown)
    return again


def second_start(session, args, directory, what, step):
    step(f"a second start through {what}: {directory}")
    ok, line = session.probe("start", directory, windows_path(args.program), str(SECOND_START_MS))
    check(ok and line == "exit 0", f"the second start through {what} ended with {line!r}: "
                                   f"two copies ran on one notes file")


def other_names(session, args, notes_dir, step):
    """The folder reached through a symbolic link, a drive letter mapped to it and
    another drive's path: each second start hands over to the running copy. (Wine gives
    a folder the volume number of the drive letter that names it best, so the letters
    are mapped before the first start, as a user's mapped drives are.)"""
    step("second starts through other names of the folder")
    directory = os.path.join(notes_dir, "named")
    os.makedirs(directory)
    with open(os.path.join(directory, NOTES), "wb") as f:
        f.write(b"named notes")
    linked = os.path.join(notes_dir, "linked folder")
    os.symlink(directory, linked)
    prefix = session.env["WINEPREFIX"]
    here, parent = os.path.join(prefix, "dosdevices", "s:"), os.path.join(prefix, "dosdevices", "t:")
    try:
        os.symlink(directory, here)
        os.symlink(notes_dir, parent)
        pad = Pad(session, args, directory, "named", step)
        for start_in, what in ((windows_path(directory), "the folder's own path"),
                               (windows_path(linked), "a symbolic link"),
                               ("S:\\", "a mapped drive letter"),
                               ("T:\\named", "another drive's path")):
            second_start(session, args, start_in, what, step)
            ok, focused = session.probe("focus", CAPTION, pad.pid, "10000")
            check(ok, f"the running copy's window is not in front after a start through {what}")
            pad.memo("named notes")
            pad.close()
        exit_from_tray(session, pad.program, step)
    finally:
        for link in (here, parent):
            if os.path.islink(link):
                os.remove(link)
    check(sorted(os.listdir(directory)) == [NOTES], f"beside the notes: {os.listdir(directory)}")


def linked_notes(session, args, notes_dir, step):
    """A symbolic link as the notes file: the save replaces the file it points to, and
    the link stays a link."""
    step("scrivlo.svl is a symbolic link")
    real = os.path.join(notes_dir, "real")
    linking = os.path.join(notes_dir, "linking")
    os.makedirs(real)
    os.makedirs(linking)
    target = os.path.join(real, "notes.svl")
    with open(target, "wb") as f:
        f.write(b"linked notes")
    os.symlink(os.path.join("..", "real", "notes.svl"), os.path.join(linking, NOTES))
    pad = Pad(session, args, linking, "linked", step)
    pad.show()
    pad.memo("linked notes")
    pad.type_at_end("linked notes", "!")
    pad.close()
    check(os.path.islink(os.path.join(linking, NOTES)), "the save turned the link into a file")
    check(read(target) == b"linked notes!", f"the link's target holds {read(target)!r}")
    check(sorted(os.listdir(real)) == ["notes.svl"], f"beside the target: {os.listdir(real)}")
    check(sorted(os.listdir(linking)) == [NOTES], f"beside the link: {os.listdir(linking)}")
    exit_from_tray(session, pad.program, step)


def run_test(session, args, notes_dir, step):
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    directory = os.path.join(notes_dir, "notes")
    os.makedirs(directory)
    with open(os.path.join(directory, NOTES), "wb") as f:
        f.write(b"notes")
    pad = Pad(session, args, directory, "program", step)
    encodings(pad, step)
    held_around_save(pad, args, step)
    outside_edits(pad, step)
    pad = journal_left_behind(pad, session, args, step)
    exit_from_tray(session, pad.program, step)
    linked_notes(session, args, notes_dir, step)
    other_names(session, args, notes_dir, step)


if __name__ == "__main__":
    sys.exit(main(run_test))
