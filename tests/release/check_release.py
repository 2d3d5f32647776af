#!/usr/bin/env python3
"""Checks the zip a Windows user downloads: exactly the program as built and tested,
its guide and its licence, both as Windows text, the guide made from README.md's user
part as it stands now and saying what the program does; that the installer beside it is
a Windows program that asks for no administrator rights; and that SHA256SUMS.txt beside
them holds the checksums of both as they are.

    check_release.py ZIP SETUP PROGRAM LICENSE VERSION CMAKE README_MD README_SCRIPT"""
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK_EXE = os.path.join(HERE, "..", "app", "check_exe.py")
SETTINGS_KEY = r"HKEY_CURRENT_USER\Software\Tavrin Corp.\Scrivlo\v4.0"
NOTES_FOLDER = r"%APPDATA%\Scrivlo"


def fail(message):
    print(f"check_release: {message}")
    sys.exit(1)


def windows_text(name, data):
    """The text of a CR LF file: every line break a CR LF, plain ASCII."""
    if b"\r\n" not in data:
        fail(f"{name} has no CR LF line breaks")
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        fail(f"{name} has line breaks that are not CR LF")
    try:
        return data.decode("ascii")
    except UnicodeDecodeError as e:
        fail(f"{name} is not plain ASCII text: {e}")


def main(zip_path, setup_path, program, license_path, version, cmake, readme_md, readme_script):
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        if names != ["LICENSE.txt", "README.txt", "scrivlo.exe"]:
            fail(f"{os.path.basename(zip_path)} holds {names}")
        files = {name: z.read(name) for name in names}

    with open(program, "rb") as f:
        if files["scrivlo.exe"] != f.read():
            fail("the zip's scrivlo.exe is not the program that was built and tested")
    with tempfile.TemporaryDirectory() as d:
        shipped = os.path.join(d, "scrivlo.exe")
        with open(shipped, "wb") as f:
            f.write(files["scrivlo.exe"])
        # The same checks as the build's program, without the debug file beside it.
        result = subprocess.run([sys.executable, CHECK_EXE, shipped, version],
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"the zip's program: {result.stdout.strip()}")

    with open(license_path, "rb") as f:
        licence = f.read().decode("ascii")
    if windows_text("LICENSE.txt", files["LICENSE.txt"]) != licence.replace("\n", "\r\n"):
        fail("LICENSE.txt is not the project's LICENSE")
    if "MIT License" not in licence or "the Scrivlo authors" not in licence:
        fail("the project's LICENSE is not the MIT licence of the Scrivlo authors")

    guide = windows_text("README.txt", files["README.txt"])
    # The guide is README.md's user part as it is now: a guide written apart, or one
    # made from an older README.md, differs.
    with tempfile.TemporaryDirectory() as d:
        made = os.path.join(d, "README.txt")
        subprocess.run([cmake, f"-DREADME={readme_md}", f"-DOUTPUT={made}", f"-DVERSION={version}",
                        "-P", readme_script], check=True)
        with open(made, "rb") as f:
            if f.read() != files["README.txt"]:
                fail("the zip's README.txt is not what README.md's user part makes now")
    for needed in (f"Scrivlo {version}", NOTES_FOLDER, SETTINGS_KEY, "scrivlo.svl", "LICENSE.txt",
                   "Windows 7", "shell:startup", "Uninstall", ":587 (STARTTLS)", ":465 (TLS",
                   "sign-in", "port 25", "Purge Notes", "SHA256SUMS.txt"):
        if needed not in guide:
            fail(f"README.txt does not say {needed!r}")
    for markup in ("**", "`", "](", "|---", "\r\n#"):
        if markup in guide:
            fail(f"README.txt holds the Markdown {markup!r}")
    for line in guide.split("\r\n"):
        if len(line) > 78:
            fail(f"README.txt has a line longer than 78 characters: {line!r}")

    with open(setup_path, "rb") as f:
        setup = f.read()
    if setup[:2] != b"MZ" or b"Nullsoft" not in setup and b"NSIS" not in setup:
        fail(f"{os.path.basename(setup_path)} is not an installer")
    if b'requestedExecutionLevel level="asInvoker"' not in setup:
        fail("the installer asks for administrator rights")
    sums_path = os.path.join(os.path.dirname(zip_path), "SHA256SUMS.txt")
    with open(sums_path, "rb") as f:
        sums = windows_text("SHA256SUMS.txt", f.read())
    expected = {}
    for path in (setup_path, zip_path):
        with open(path, "rb") as f:
            expected[os.path.basename(path)] = hashlib.sha256(f.read()).hexdigest()
    listed = {}
    for line in sums.splitlines():
        checksum, _, name = line.partition("  ")
        listed[name] = checksum
    if listed != expected:
        fail(f"SHA256SUMS.txt lists {listed}, the files are {expected}")
    print(f"check_release: {os.path.basename(zip_path)} ({os.path.getsize(zip_path)} bytes): "
          f"{', '.join(names)}; {os.path.basename(setup_path)} ({len(setup)} bytes) runs as the user")


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    main(*sys.argv[1:])
