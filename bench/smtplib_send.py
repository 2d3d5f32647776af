"""Python's smtplib sending one message file to an SMTP server, for mail_bench: prints
the seconds of each round (connect, HELO, MAIL FROM, RCPT TO, DATA, the message)."""

import smtplib
import sys
import time


def main():
    path, host, port, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with open(path, "rb") as f:
        message = f.read()
    for _ in range(rounds):
        start = time.perf_counter()
        client = smtplib.SMTP(host, port)
        client.helo()
        client.sendmail("anna@a.example", ["bob@b.example"], message)
        seconds = time.perf_counter() - start
        client.quit()
        print("%.6f" % seconds, flush=True)


if __name__ == "__main__":
    main()
