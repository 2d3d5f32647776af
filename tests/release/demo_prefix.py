#!/usr/bin/env python3
"""The Linux demo's Wine prefix (scripts/demo-prefix), made afresh as scripts/run.sh
makes it for a new user: it has the faces programs ask for, and its default printer
turns each job into a PDF file in the printouts folder, which holds the page as it was
printed. Set up a second time, as each start of run.sh does, it keeps one printer and
the next job lands beside the first.

    demo_prefix.py --root SOURCE_DIR --probe PROBE.exe --artifacts DIR

The prefix is the test's own (with a HOME of its own), on an Xvfb display of its own,
so that keys reach its print dialog and nothing else. Every wait is bounded; the
prefix's processes and the display are ended at the end."""
import argparse
import glob
import os
import select
import shutil
import subprocess
import sys
import time

PRINTER = "Scrivlo PDF"
DEVICE_KEY = r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows"
REPLACEMENTS_KEY = r"HKCU\Software\Wine\Fonts\Replacements"
OVERRIDES_KEY = r"HKCU\Software\Wine\DllOverrides"
WINDOWS_FACES = ("tahoma.ttf", "marlett.ttf", "sserife.fon")
# Set-up, printing and ending may each take this many seconds at most.
SLOW = 120


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, env, timeout=SLOW):
    # Output through a file: Wine's helper processes inherit it and may outlive the call.
    with open(os.devnull, "rb") as null, open(os.path.join(env["SCRIVLO_ARTIFACTS"], "log.txt"), "ab") as log:
        out_path = os.path.join(env["SCRIVLO_ARTIFACTS"], "out.txt")
        with open(out_path, "wb") as out:
            code = subprocess.run(argv, env=env, stdin=null, stdout=out, stderr=log, timeout=timeout).returncode
        with open(out_path, "rb") as f:
            return code, f.read().decode(errors="replace")


def registry_value(env, key, name):
    code, out = run(["wine", "reg", "query", key, "/v", name], env, timeout=60)
    if code != 0:
        return None
    for line in out.splitlines():
        words = line.split(None, 2)
        if len(words) >= 2 and words[0] == name:
            return words[2] if len(words) == 3 else ""
    return None


def pdf_text(path):
    result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                             "-sOutputFile=-", path], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60)
    check(result.returncode == 0, f"{path} is not a PDF that can be read: {result.stderr[-300:]!r}")
    return result.stdout.decode(errors="replace")


def print_page(args, env, page, printouts, step):
    """Prints a text file with Wine's notepad to the default printer; the new PDF."""
    before = set(glob.glob(os.path.join(printouts, "*.pdf")))
    with open(os.path.join(env["SCRIVLO_ARTIFACTS"], "notepad.log"), "ab") as log:
        notepad = subprocess.Popen(["wine", "notepad", "/p", "Z:" + page.replace("/", "\\")], env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        # notepad /p asks with the print dialog, on the default printer: confirm it.
        code, out = run(["wine", args.probe, "window", "Print", "visible", "30000"], env, timeout=60)
        check(code == 0, f"no print dialog from notepad /p ({out.strip()})")
        subprocess.run(["xdotool", "key", "Return"], env=env, timeout=20, check=True)
        deadline = time.monotonic() + SLOW
        while not set(glob.glob(os.path.join(printouts, "*.pdf"))) - before:
            check(time.monotonic() < deadline, f"no PDF in {printouts} {SLOW} s after printing")
            time.sleep(0.1)
        new = sorted(set(glob.glob(os.path.join(printouts, "*.pdf"))) - before)
        check(len(new) == 1, f"one print job made {new}")
        step(f"printed {os.path.basename(new[0])}")
        return new[0]
    finally:
        # notepad stays open after printing: end it, by its PID.
        if notepad.poll() is None:
            notepad.kill()
            notepad.wait(timeout=10)


def run_test(args, env, printouts, step):
    setup = [os.path.join(args.root, "scripts", "demo-prefix"), printouts]
    code, out = run(setup, env)
    check(code == 0, f"demo-prefix failed ({code}): {out}")
    step(out.strip())

    fonts = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    missing = [f for f in WINDOWS_FACES if not os.path.isfile(os.path.join(fonts, f))]
    check(not missing, f"the prefix's Fonts folder lacks {missing}")
    arial = registry_value(env, REPLACEMENTS_KEY, "Arial")
    check(arial == "Liberation Sans", f"Arial is replaced by {arial!r}")
    # Shortcuts made in the prefix put nothing into the Unix desktop's menus.
    builder = registry_value(env, OVERRIDES_KEY, "winemenubuilder.exe")
    check(builder == "", f"Wine's menu builder is not switched off in the prefix ({builder!r})")

    if "CUPS" in out:
        # This machine prints through CUPS: the prefix gets no printer of ours.
        device = registry_value(env, DEVICE_KEY, "Device") or ""
        check(not device.startswith(PRINTER + ","), f"a printer of ours beside CUPS: {device}")
        step("CUPS printers here: no printer added")
        return

    device = registry_value(env, DEVICE_KEY, "Device") or ""
    check(device.startswith(PRINTER + ",wineps.drv,|"), f"the default printer is {device!r}")
    page = os.path.join(env["SCRIVLO_ARTIFACTS"], "page.txt")
    with open(page, "wb") as f:
        f.write(b"Printed from the demo prefix\r\nsecond line\r\n")
    text = pdf_text(print_page(args, env, page, printouts, step))
    check("Printed from the demo prefix" in text and "second line" in text,
          f"the PDF does not hold the page: {text[:300]!r}")

    step("set up again, as each start of run.sh does")
    code, out = run(setup, env)
    check(code == 0, f"demo-prefix failed the second time ({code}): {out}")
    code, out = run(["wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control\Print\Printers"], env)
    printers = [line for line in out.splitlines() if line.strip().startswith("HKEY_")][1:]
    check(len(printers) == 1 and printers[0].endswith("\\" + PRINTER), f"printers: {printers}")
    second = print_page(args, env, page, printouts, step)
    check(len(glob.glob(os.path.join(printouts, "*.pdf"))) == 2, "the second job replaced the first")
    check("second line" in pdf_text(second), "the second PDF does not hold the page")


def remove_server_dir(prefix):
    """The folder the ended server of the prefix leaves in /tmp (TAG/server-DEV-INODE,
    TAG named by the prefix's file "wineserver"), with only its lock file in it."""
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            tag = f.read().strip()
    except OSError:
        return
    if not tag.startswith("wine-") or "/" in tag:
        return
    st = os.stat(prefix)
    folder = os.path.join("/tmp", tag, f"server-{st.st_dev:x}-{st.st_ino:x}")
    for path, remove in ((os.path.join(folder, "lock"), os.remove), (folder, os.rmdir),
                         (os.path.dirname(folder), os.rmdir)):
        try:
            remove(path)
        except OSError:
            pass


def start_display(artifacts):
    """An Xvfb of the test's own: the process and its display, once it takes clients."""
    read, write = os.pipe()
    with open(os.path.join(artifacts, "xvfb.log"), "wb") as log:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, start_new_session=True)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 30
    with os.fdopen(read, "rb", buffering=0) as displayfd:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([displayfd], [], [], left)[0]:
                break
            chunk = displayfd.read(1)
            if not chunk:
                break
            number += chunk
    check(number.strip().isdigit(), f"Xvfb did not start (see {artifacts}/xvfb.log)")
    return xvfb, ":" + number.strip().decode()


def main():
    parser = argparse.ArgumentParser()
    for name in ("root", "probe", "artifacts"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(os.path.join(args.artifacts, "home"))
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(args.artifacts, "prefix"), HOME=os.path.join(args.artifacts, "home"),
               WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               SCRIVLO_ARTIFACTS=args.artifacts)
    printouts = os.path.join(args.artifacts, "printouts")
    started = time.monotonic()

    def step(what):
        print(f"[{time.monotonic() - started:5.1f} s] {what}", flush=True)

    xvfb = None
    try:
        xvfb, env["DISPLAY"] = start_display(args.artifacts)
        run_test(args, env, printouts, step)
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        print(f"FAILED: {e}", flush=True)
        return 1
    finally:
        # The test's own prefix: end its wineserver and every process in it.
        if os.path.isdir(env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=env, timeout=30)
            subprocess.run(["wineserver", "-w"], env=env, timeout=30)
            remove_server_dir(env["WINEPREFIX"])
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=30)
    step("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
