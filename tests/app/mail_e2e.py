#!/usr/bin/env python3
"""Mail from the tray before the notes window was ever shown: the program starts with
notes on disk, the tray menu's "E. Mail Notes" opens the mail dialog, the fields are
typed and Enter sends; the SMTP server of the run (port 25 of the dialog's test
address) receives the notes file's text as the body. The notes window stays hidden and
the notes file is not written. Then a second mail goes to a server that holds its
reply, and Exit from the tray during that send stops it: the program ends, and the
server gets nothing more. Every wait is bounded."""
import os
import socket
import sys
import threading
import time

from desktop import (CAPTION, NOTES, check, click_tray_item, exit_from_tray, file_state,
                     main, start_program)

MAIL_CAPTION = "E. Mail Notes"
NOTES_TEXT = b"tray mail notes\r\nsecond line\r\n"

SMTP_STATE = os.environ["SCRIVLO_SMTP25_STATE"]
SMTP_HOST = os.environ["SCRIVLO_DIALOG_SMTP_HOST"]


# ctest's mark of a test that cannot run here.
SKIPPED = 77


def spool(name):
    return os.path.join(SMTP_STATE, "spool", name)


def stored_count():
    try:
        names = os.listdir(spool(""))
    except FileNotFoundError:
        names = []
    return sum(1 for n in names if n.endswith(".eml"))


class HeldServer:
    """Greets, reads one line, then holds its reply and records whatever comes until the
    client closes (30 s at most)."""

    def __init__(self, host):
        self.listener = socket.create_server((host, 0))
        self.listener.settimeout(30)
        self.port = self.listener.getsockname()[1]
        self.heard = b""
        self.first_line = threading.Event()
        self.closed = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        with client:
            client.settimeout(30)
            client.sendall(b"220 hi\r\n")
            try:
                while True:
                    data = client.recv(4096)
                    if not data:
                        self.closed.set()
                        break
                    self.heard += data
                    if b"\n" in self.heard:
                        self.first_line.set()
            except OSError:
                pass
        self.listener.close()


def run_test(session, args, notes_dir, step):
    notes_path = os.path.join(notes_dir, NOTES)
    with open(notes_path, "wb") as f:
        f.write(NOTES_TEXT)
    _, written = file_state(notes_path)

    step("start the program; the notes window is never shown")
    program, pid = start_program(session, args, notes_dir, "program.log")

    step("right click on the tray icon, then E. Mail Notes")
    click_tray_item(session, "E. Mail Notes")
    ok, line = session.probe("focus", MAIL_CAPTION, pid, "10000")
    check(ok, f"no mail dialog with the keyboard in a field after E. Mail Notes ({line})")

    step("type From, To, Subject and the server, then Enter")
    before = stored_count()
    for i, text in enumerate(["me@example.test", "you@example.test", "From the tray", SMTP_HOST]):
        if i:
            session.xdotool("key", "Tab")
        session.xdotool("type", "--delay", "10", text)
    session.xdotool("key", "Return")

    eml = spool(f"{before + 1}.eml")
    deadline = time.monotonic() + 20
    while not os.path.exists(eml):
        check(time.monotonic() < deadline, f"the server stored no message within 20 s ({eml})")
        time.sleep(0.1)
    with open(eml, "rb") as f:
        raw = f.read()
    check(b"\r\nSubject: From the tray\r\n" in raw, f"not the message sent: {raw[:300]!r}")
    body = raw.split(b"\r\n\r\n", 1)[1]
    check(body == NOTES_TEXT, f"the mail's body is {body!r}, not the notes file's {NOTES_TEXT!r}")
    step("the server received the notes file's text")

    ok, line = session.probe("window", MAIL_CAPTION, "hidden", "10000", pid)
    check(ok, f"the mail dialog stays open after the send ({line})")
    ok, line = session.probe("window", CAPTION, "hidden", "0", pid)
    check(ok, f"the notes window was shown by the mail ({line})")
    notes, now = file_state(notes_path)
    check(notes == NOTES_TEXT and now == written, "the notes file was written around the mail")

    step("a second mail, to a server that holds its reply after the greeting")
    held = HeldServer(SMTP_HOST)
    click_tray_item(session, "E. Mail Notes")
    ok, line = session.probe("focus", MAIL_CAPTION, pid, "10000")
    check(ok, f"no mail dialog with the keyboard in a field the second time ({line})")
    for _ in range(3):
        session.xdotool("key", "Tab")
    session.xdotool("key", "End", "shift+Home")
    session.xdotool("type", "--delay", "10", f"{SMTP_HOST}:{held.port}")
    session.xdotool("key", "Return")
    check(held.first_line.wait(20), "the held server got no HELO within 20 s")
    check(held.heard.startswith(b"HELO "), f"not HELO first: {held.heard!r}")

    step("Exit from the tray while the send waits")
    exit_from_tray(session, program, step)
    check(held.closed.wait(15), "the connection stayed open after Exit")
    check(held.heard.count(b"\n") == 1, f"more was sent after the stop: {held.heard!r}")
    step("the send was stopped: the connection closed, nothing more sent")


if __name__ == "__main__":
    if os.path.exists(os.path.join(SMTP_STATE, "unavailable")):
        print(f"no SMTP server on port 25 of {SMTP_HOST}: the test cannot run here")
        sys.exit(SKIPPED)
    sys.exit(main(run_test))
