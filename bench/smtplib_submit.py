"""Python's smtplib handing one message file to a submission server, for mail_bench:
connect, EHLO, STARTTLS with the test authority trusted, EHLO, login, the message.
Prints the seconds of each round.
    smtplib_submit.py FILE HOST PORT ROUNDS CAFILE USER PASSWORD"""

import smtplib
import ssl
import sys
import time


def main():
    path, host, port, rounds, cafile, user, password = sys.argv[1:8]
    with open(path, "rb") as f:
        message = f.read()
    context = ssl.create_default_context(cafile=cafile)
    for _ in range(int(rounds)):
        start = time.perf_counter()
        client = smtplib.SMTP(host, int(port), timeout=60)
        client.ehlo()
        client.starttls(context=context)
        client.ehlo()
        client.login(user, password)
        client.sendmail("anna@a.example", ["bob@b.example"], message)
        seconds = time.perf_counter() - start
        client.quit()
        print("%.6f" % seconds, flush=True)


if __name__ == "__main__":
    main()
