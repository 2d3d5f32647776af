"""A real SMTP server for the mail tests and the mail benchmark, on a loopback address.

It stores every message it accepts in STATE/spool as N.envelope (the MAIL FROM and
RCPT TO addresses), N.parsed (the message as Python's email package reads it) and,
last, N.eml (the message's bytes as the server received them, after the removal of
the leading period of stuffed lines). It writes STATE/address ("HOST PORT") once it
listens and STATE/pid, and ends by itself after --lifetime seconds.

Run it with Debian's own /usr/bin/python3, which has python3-aiosmtpd.
"""

import argparse
import asyncio
import email
import email.policy
import os
import signal

from aiosmtpd.smtp import SMTP


def write_file(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def parsed_view(raw):
    """The email package's reading (strict where it can): its defect count, the headers in order (a Date as
    the moment it was read as, in ISO form), the body."""
    # Read with the strict policy, which raises at the first defect; a message that has
    # one is read again with the default policy, so that its defects are counted.
    try:
        message = email.message_from_bytes(raw, policy=email.policy.strict)
        for _name, value in message.items():
            pass  # every header is parsed, and raises, here
        message.get_payload(decode=True)
    except Exception:
        message = email.message_from_bytes(raw, policy=email.policy.default)
    defects = list(message.defects)
    lines = []
    for name, value in message.items():
        defects.extend(getattr(value, "defects", ()))
        if name.lower() == "date" and getattr(value, "datetime", None):
            value = value.datetime.isoformat()
        lines.append("%s: %s" % (name, value))
    payload = message.get_payload(decode=True) or b""
    head = "defects: %d\nmultipart: %d\n" % (len(defects), message.is_multipart())
    return (head + "\n".join(lines) + "\n\n").encode("utf-8", "surrogateescape") + payload


class Store:
    def __init__(self, spool):
        self.spool = spool
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.spool, str(self.count))
        raw = envelope.original_content
        addresses = ["MAIL FROM:" + envelope.mail_from]
        addresses += ["RCPT TO:" + r for r in envelope.rcpt_tos]
        write_file(base + ".envelope", ("\n".join(addresses) + "\n").encode())
        write_file(base + ".parsed", parsed_view(raw))
        write_file(base + ".eml", raw)
        return "250 Message accepted for delivery"


async def stopped_or_lived(lifetime):
    """Returns at SIGTERM or SIGINT, or after `lifetime` seconds: a server never outlives
    its run."""
    loop = asyncio.get_running_loop()
    done = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: done.done() or done.set_result(None))
    try:
        await asyncio.wait_for(done, timeout=lifetime)
    except asyncio.TimeoutError:
        pass


async def serve(args):
    spool = os.path.join(args.state, "spool")
    os.makedirs(spool, exist_ok=True)
    store = Store(spool)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(store, decode_data=False, hostname="store.test", ident="store"),
        host=args.host, port=args.port)
    port = server.sockets[0].getsockname()[1]
    write_file(os.path.join(args.state, "pid"), b"%d\n" % os.getpid())
    write_file(os.path.join(args.state, "address"), ("%s %d\n" % (args.host, port)).encode())
    await stopped_or_lived(args.lifetime)
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--state", required=True)
    parser.add_argument("--lifetime", type=float, default=1800)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
