#!/usr/bin/env python3
"""Mail through the submission servers of the test run, as a new user does it in the
real program: the server field "host:587", the sign-in dialog (its focus in the masked
Password, the user filled in from From), Cancel, a wrong password, the right one; then
"host:465" without a second sign-in, a server whose certificate comes from an unknown
authority, one whose certificate its authority has revoked, one with a 1024-bit
Diffie-Hellman key exchange, one whose certificate names only its IP address (typed as
such: sent), and a port that is no number. Every failure shows its text and stores
nothing. Every wait is bounded."""
import os
import sys
import time

from desktop import check, click_tray_item, exit_from_tray, main, start_program

MAIL_CAPTION = "E. Mail Notes"
NOTES = "scrivlo.svl"
NOTES_TEXT = b"notes for the provider\r\n.a line with a dot\r\n"
USER = "notes@scrivlo.example"
PASSWORD = "letmein-42"

STATE = os.environ["SCRIVLO_SUBMISSION_STATE"]
BASE = os.environ["SCRIVLO_SUBMISSION_BASE"]


def listener_host(offset):
    """The address of the submission server's listener at `offset` from BASE."""
    return BASE.rsplit(".", 1)[0] + "." + str(int(BASE.rsplit(".", 1)[1]) + offset)


ROGUE = listener_host(3)
REVOKED = listener_host(15)
DHE1024 = listener_host(11)
IP_ONLY = listener_host(8)
SIGN_IN = f"Sign in to {BASE}"

# ctest's mark of a test that cannot run here.
SKIPPED = 77


def stored(listener):
    """How many messages the listener has stored (other tests of the run send there too)."""
    try:
        return sum(1 for n in os.listdir(os.path.join(STATE, listener, "spool")) if n.endswith(".eml"))
    except FileNotFoundError:
        return 0


def wait_stored(listener, count, seconds=20):
    deadline = time.monotonic() + seconds
    while stored(listener) < count:
        check(time.monotonic() < deadline, f"{listener}: no message {count} within {seconds} s")
        time.sleep(0.1)
    base = os.path.join(STATE, listener, "spool", str(count))
    with open(base + ".eml", "rb") as f:
        raw = f.read()
    with open(base + ".envelope", "rb") as f:
        return raw, f.read().decode()


def replace_field(session, text):
    """Replaces the text of the focused edit box by typing, as a person would."""
    session.xdotool("key", "End", "shift+Home")
    session.xdotool("type", "--delay", "10", text)


def press(session, window, button, pid):
    ok, line = session.probe("button", window, button, pid)
    check(ok, f"no button {button} in {window} ({line})")
    x, y = line.split()
    session.xdotool("mousemove", x, y, "click", "1")


def sign_in_shows(session, pid):
    ok, line = session.probe("masked", SIGN_IN, pid, "15000")
    check(ok, f"no sign-in dialog with the focus in a masked Password ({line})")


def error_box(session, pid, text):
    ok, shown = session.probe("box", pid, "15000")
    check(ok and shown.strip() == text, f"the error box says {shown!r}, not {text!r}")


def open_mail_dialog(session, pid):
    click_tray_item(session, "E. Mail Notes")
    ok, line = session.probe("focus", MAIL_CAPTION, pid, "10000")
    check(ok, f"no mail dialog with the keyboard in a field after E. Mail Notes ({line})")


def send_again(session, pid, server):
    """Closes the open mail dialog, opens it again and sends to `server` typed anew."""
    session.probe("close", MAIL_CAPTION, pid)
    ok, line = session.probe("window", MAIL_CAPTION, "hidden", "10000", pid)
    check(ok, f"the mail dialog did not close ({line})")
    open_mail_dialog(session, pid)
    for _ in range(3):
        session.xdotool("key", "Tab")
    replace_field(session, server)
    session.xdotool("key", "Return")


def run_test(session, args, notes_dir, step):
    with open(os.path.join(notes_dir, NOTES), "wb") as f:
        f.write(NOTES_TEXT)
    program, pid = start_program(session, args, notes_dir, "program.log")

    step("E. Mail Notes; From, To, Subject and the server with port 587; Enter")
    open_mail_dialog(session, pid)
    for i, text in enumerate([USER, "you@example.test", "Through submission", f"{BASE}:587"]):
        if i:
            session.xdotool("key", "Tab")
        session.xdotool("type", "--delay", "10", text)
    session.xdotool("key", "Return")

    before = {name: stored(name) for name in ("starttls", "implicit", "rogue", "revokedui", "dhe1024",
                                                    "iponly")}
    step("the sign-in asks; Cancel sends nothing and says so in the status bar")
    sign_in_shows(session, pid)
    press(session, SIGN_IN, "Cancel", pid)
    ok, line = session.probe("status", MAIL_CAPTION, pid, "Sign-in cancelled", "10000")
    check(ok, f"the mail dialog's status bar shows {line!r}, not 'Sign-in cancelled'")
    check(stored("starttls") == before["starttls"], "a message went out after Cancel")

    step("Send again, a wrong password: the server's text, nothing sent")
    press(session, MAIL_CAPTION, "Send", pid)
    sign_in_shows(session, pid)
    session.xdotool("type", "--delay", "10", "wrong-password")
    session.xdotool("key", "Return")
    error_box(session, pid, "5.7.8 Authentication credentials invalid.")
    check(stored("starttls") == before["starttls"], "a message went out with a wrong password")

    step("Send again: asked again; the right password delivers the notes")
    press(session, MAIL_CAPTION, "Send", pid)
    sign_in_shows(session, pid)
    session.xdotool("type", "--delay", "10", PASSWORD)
    session.xdotool("key", "Return")
    raw, envelope = wait_stored("starttls", before["starttls"] + 1)
    check(b"\r\nSubject: Through submission\r\n" in raw, f"not the message sent: {raw[:300]!r}")
    body = raw.split(b"\r\n\r\n", 1)[1]
    check(body == NOTES_TEXT, f"the body is {body!r}, not the notes {NOTES_TEXT!r}")
    check(f"AUTH:{USER}\n" in envelope, f"the server saw no sign-in of {USER}: {envelope!r}")
    ok, line = session.probe("window", MAIL_CAPTION, "hidden", "10000", pid)
    check(ok, f"the mail dialog is still open after the send ({line})")

    step("port 465 of the same host: sent without a second sign-in")
    open_mail_dialog(session, pid)
    for _ in range(3):
        session.xdotool("key", "Tab")
    replace_field(session, f"{BASE}:465")
    session.xdotool("key", "Return")
    raw, envelope = wait_stored("implicit", before["implicit"] + 1)
    check(f"AUTH:{USER}\n" in envelope, f"the server on 465 saw no sign-in: {envelope!r}")
    ok, line = session.probe("window", SIGN_IN, "hidden", "0", pid)
    check(ok, f"the sign-in was asked a second time ({line})")

    step("a server whose certificate comes from an unknown authority: refused, nothing sent")
    open_mail_dialog(session, pid)
    for _ in range(3):
        session.xdotool("key", "Tab")
    replace_field(session, f"{ROGUE}:465")
    session.xdotool("key", "Return")
    error_box(session, pid, "The server's certificate is not trusted: it was issued by an "
                            "authority that this system does not trust.")
    check(stored("rogue") == before["rogue"], "a message went to the rogue server")

    for listener, what, host, text in [
            ("revokedui", "a revoked certificate", REVOKED,
             "The server's certificate is not trusted: it has been revoked."),
            ("dhe1024", "a 1024-bit key exchange", DHE1024,
             f"The TLS handshake with {DHE1024} was refused: the server's Diffie-Hellman key "
             "exchange has only 1024 bits (2048 are needed); nothing was sent.")]:
        step(f"a server with {what}: refused with its reason, nothing sent, no sign-in asked")
        send_again(session, pid, f"{host}:465")
        error_box(session, pid, text)
        check(stored(listener) == before[listener], f"a message went to the {listener} server")
        ok, line = session.probe("window", f"Sign in to {host}", "hidden", "0", pid)
        check(ok, f"the sign-in was asked for the {listener} server ({line})")

    step("a server whose certificate names only its IP address, that address typed: sent")
    send_again(session, pid, f"{IP_ONLY}:465")
    ok, line = session.probe("masked", f"Sign in to {IP_ONLY}", pid, "15000")
    check(ok, f"no sign-in for {IP_ONLY} ({line})")
    session.xdotool("type", "--delay", "10", PASSWORD)
    session.xdotool("key", "Return")
    raw, envelope = wait_stored("iponly", before["iponly"] + 1)
    check(f"AUTH:{USER}\n" in envelope, f"the server saw no sign-in of {USER}: {envelope!r}")
    ok, line = session.probe("window", MAIL_CAPTION, "hidden", "10000", pid)
    check(ok, f"the mail dialog is still open after the send ({line})")

    step("a port that is no number: the error before any connection")
    send_again(session, pid, f"{BASE}:x")
    error_box(session, pid, f'The port of the SMTP server "{BASE}:x" must be a number from 1 to 65535.')

    step("close the mail dialog")
    session.probe("close", MAIL_CAPTION, pid)
    ok, line = session.probe("window", MAIL_CAPTION, "hidden", "10000", pid)
    check(ok, f"the mail dialog did not close ({line})")
    exit_from_tray(session, program, step)


if __name__ == "__main__":
    if os.path.exists(os.path.join(STATE, "unavailable")):
        print(f"no submission servers on {BASE}: the test cannot run here")
        sys.exit(SKIPPED)
    sys.exit(main(run_test))
