#!/usr/bin/env python3
"""The installer as a Windows user meets it, in the test run's Wine prefix: a silent
install (/S) puts the program under the user's local programs folder, with a Start
menu shortcut and a sign-in shortcut whose working folder is the notes folder, and an
entry in the list of installed programs. Started the way its shortcut starts it, the
installed program shows its tray icon, and a save writes the notes file into the notes
folder; its font dialog, confirmed untouched, keeps the memo's own face (Arial 8),
which the prefix has as users' prefixes have it. The silent uninstall then removes the program, the shortcuts and the entry,
and keeps the notes file and the settings key.

The installer comes from the build (SCRIVLO_RELEASE_SETUP). Every wait is bounded."""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from desktop import (CAPTION, COMPANY_KEY, KEY, NOTES, Failure, check, exit_from_tray,  # noqa: E402
                     hex_of, main, open_notes_window, registry_value, start_program)

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Scrivlo"
TYPED = "installed"
# Slow steps (installer, uninstaller, first start) all wait this many seconds at most.
SLOW = 60


def user_folder(session):
    """The prefix's folder of the Windows user (drive_c/users/NAME)."""
    users = os.path.join(session.env["WINEPREFIX"], "drive_c", "users")
    names = [n for n in os.listdir(users) if n != "Public"]
    check(len(names) == 1, f"not one user in the prefix: {names}")
    return os.path.join(users, names[0])


def unix_path(session, windows_path):
    """Where a C: path of the prefix is on this machine."""
    check(windows_path[:3].upper() == "C:\\", f"{windows_path!r} is not on drive C:")
    return os.path.join(session.env["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))


def shortcut(path):
    """The target and the working folder of a shell link (.lnk) file."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"\x4c\0\0\0", f"{path} is not a shell link")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:  # an item list first
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # link information with the local path of the target
        size, _, info_flags, _, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 0x1:
            o = at + base
            target = data[o:data.index(b"\0", o)].decode("mbcs" if os.name == "nt" else "latin-1")
        at += size
    strings = []
    unicode = flags & 0x80
    for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, folder, arguments, icon
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2:at + 2 + count * width]
            strings.append((bit, raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")))
            at += 2 + count * width
    return target, dict(strings).get(0x10)


def same_file(session, windows_path, path):
    """Whether a Windows path of the prefix names the file at path."""
    if not windows_path or not os.path.exists(path):
        return False
    other = unix_path(session, windows_path)
    return os.path.exists(other) and os.path.samefile(other, path)


def wait_until(condition, what, seconds=SLOW):
    deadline = time.monotonic() + seconds
    while not condition():
        check(time.monotonic() < deadline, f"after {seconds} s: {what}")
        time.sleep(0.1)


class Places:
    """The installer of the build, the program as built, and where an installation puts
    its files in the prefix."""

    def __init__(self, session, args):
        self.setup = os.environ.get("SCRIVLO_RELEASE_SETUP")
        check(self.setup and os.path.isfile(self.setup),
              f"no installer at {self.setup!r} (SCRIVLO_RELEASE_SETUP)")
        with open(args.program, "rb") as f:
            self.program_bytes = f.read()
        user = user_folder(session)
        roaming = os.path.join(user, "AppData", "Roaming")
        self.install_dir = os.path.join(user, "AppData", "Local", "Programs", "Scrivlo")
        programs = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs")
        self.menu_link = os.path.join(programs, "Scrivlo.lnk")
        self.startup_link = os.path.join(programs, "StartUp", "Scrivlo.lnk")
        self.notes_folder = os.path.join(roaming, "Scrivlo")
        self.notes_path = os.path.join(self.notes_folder, NOTES)


def run_test(session, args, notes_dir, step):
    places = Places(session, args)
    setup, program_bytes = places.setup, places.program_bytes
    install_dir, menu_link, startup_link = places.install_dir, places.menu_link, places.startup_link
    notes_folder, notes_path = places.notes_folder, places.notes_path
    session.wine("reg", "delete", COMPANY_KEY, "/f")
    check(not os.path.exists(install_dir) and not os.path.exists(notes_path),
          f"{install_dir} or {notes_path} exist before the installation")

    step("silent install")
    result = session.wine(setup, "/S", timeout=SLOW)
    check(result.returncode == 0, f"the installer ended with {result.returncode}: {result.stderr}")
    installed = sorted(os.listdir(install_dir))
    check(installed == ["LICENSE.txt", "README.txt", "scrivlo.exe", "uninstall.exe"],
          f"the program folder holds {installed}")
    with open(os.path.join(install_dir, "scrivlo.exe"), "rb") as f:
        check(f.read() == program_bytes, "the installed scrivlo.exe is not the program that was built")

    for link in (menu_link, startup_link):
        check(os.path.isfile(link), f"no shortcut {link}")
        target, folder = shortcut(link)
        check(same_file(session, target, os.path.join(install_dir, "scrivlo.exe")),
              f"{link} leads to {target!r}")
        check(same_file(session, folder, notes_folder),
              f"{link} starts the program in {folder!r}, not in the notes folder")
    step("program, shortcuts and notes folder in place")

    uninstall = {name: registry_value(session, UNINSTALL_KEY, name)
                 for name in ("DisplayName", "DisplayVersion", "UninstallString", "InstallLocation")}
    check(uninstall["DisplayName"] == ("REG_SZ", "Scrivlo 4.0.0") and
          uninstall["DisplayVersion"] == ("REG_SZ", "4.0.0"), f"installed programs entry: {uninstall}")
    uninstaller = uninstall["UninstallString"][1].strip('"') if uninstall["UninstallString"] else ""
    check(same_file(session, uninstaller, os.path.join(install_dir, "uninstall.exe")),
          f"the entry's UninstallString is {uninstall['UninstallString']}")
    check(uninstall["InstallLocation"] and same_file(session, uninstall["InstallLocation"][1], install_dir),
          f"the entry's InstallLocation is {uninstall['InstallLocation']}")
    # The maker's links of the Help menu, and the guide.
    links = {name: registry_value(session, UNINSTALL_KEY, name)
             for name in ("URLInfoAbout", "URLUpdateInfo", "HelpLink", "Contact", "Readme")}
    check(links["URLInfoAbout"] == ("REG_SZ", "http://www.tavrin.example") and
          links["URLUpdateInfo"] == ("REG_SZ", "http://www.tavrin.example/internet/index.html") and
          links["HelpLink"] == ("REG_SZ", "mailto:scrivlo-support@tavrin.example") and
          links["Contact"] == ("REG_SZ", "scrivlo-support@tavrin.example"),
          f"the entry's links are {links}")
    check(links["Readme"] and same_file(session, links["Readme"][1], os.path.join(install_dir, "README.txt")),
          f"the entry's Readme is {links['Readme']}")

    step("start the installed program through its Start menu shortcut")
    # start /wait keeps this process until the program ends, so that it can be ended by
    # its PID whatever happens.
    program, pid = start_program(session, args, notes_dir, "program.log",
                                 argv=["start", "/wait", "/unix", menu_link])
    notes_window = open_notes_window(session, pid, step)
    check(notes_window["visible"], "the notes window is not visible")
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the notes window is not in front with the memo focused (focus: {focused})")

    step("Edit > Font, confirmed untouched: the memo's face exists on this desktop")
    session.xdotool("key", "alt+e", "f")
    ok, line = session.probe("window", "Font", "visible", "10000", pid)
    check(ok, f"no font dialog after Edit > Font ({line})")
    session.xdotool("key", "Return")
    ok, line = session.probe("window", "Font", "hidden", "10000", pid)
    check(ok, f"the font dialog did not close with Enter ({line})")
    font = [registry_value(session, KEY, name) for name in ("FName", "FSize")]
    check(font == [("REG_SZ", "Arial"), ("REG_SZ", "8")],
          f"the untouched font dialog stored {font}, not Arial 8")
    ok, focused = session.probe("focus", CAPTION, pid, "5000")
    check(ok, f"the memo has not the keyboard after the font dialog (focus: {focused})")

    session.xdotool("type", "--delay", "20", TYPED)
    ok, text = session.probe("memo", CAPTION, pid, hex_of(TYPED.encode()), "10000")
    check(ok, f"the memo holds {text} (hex) after typing {TYPED!r}")
    session.xdotool("key", "alt+F4")
    wait_until(lambda: os.path.isfile(notes_path), f"no notes file {notes_path} after Alt+F4")
    with open(notes_path, "rb") as f:
        check(f.read() == TYPED.encode(), f"the notes file does not hold {TYPED!r}")
    check(not os.path.exists(os.path.join(install_dir, NOTES)), "a notes file in the program folder")
    check(not os.listdir(notes_dir), f"files in the folder the shortcut was started from: {os.listdir(notes_dir)}")
    exit_from_tray(session, program, step)
    settings = registry_value(session, KEY, "AutoSave")
    check(settings == ("REG_SZ", "1"), f"AutoSave is {settings} after the program's save")

    step("silent uninstall")
    result = session.wine(os.path.join(install_dir, "uninstall.exe"), "/S", timeout=SLOW)
    check(result.returncode == 0, f"the uninstaller ended with {result.returncode}: {result.stderr}")
    # The uninstaller runs on as a copy of itself: wait for its work to be done.
    wait_until(lambda: not os.path.exists(install_dir) and
               registry_value(session, UNINSTALL_KEY, "DisplayName") is None,
               f"the program folder or the installed programs entry is still there: "
               f"{os.listdir(install_dir) if os.path.exists(install_dir) else []}")
    for link in (menu_link, startup_link):
        check(not os.path.exists(link), f"the shortcut {link} is still there")
    with open(notes_path, "rb") as f:
        check(f.read() == TYPED.encode(), "the notes file changed in the uninstall")
    check(registry_value(session, KEY, "AutoSave") == settings,
          "the silent uninstall removed the settings key")
    step("program, shortcuts and entry removed; notes and settings kept")

    # The shortcuts that came and went left nothing in the Unix desktop's menus (Wine's
    # menu builder writes launchers, menus and icons there for each one).
    home = session.env["HOME"]
    data = session.env.get("XDG_DATA_HOME", os.path.join(home, ".local", "share"))
    config = session.env.get("XDG_CONFIG_HOME", os.path.join(home, ".config"))
    made = [os.path.join(top, name) for folder in (os.path.join(data, "applications"),
                                                   os.path.join(data, "icons"),
                                                   os.path.join(data, "desktop-directories"),
                                                   os.path.join(config, "menus"))
            for top, _, names in os.walk(folder) for name in names]
    check(not made, f"the installation left files for the Unix desktop: {made}")


if __name__ == "__main__":
    sys.exit(main(run_test))
