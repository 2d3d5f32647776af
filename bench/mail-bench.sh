#!/usr/bin/env bash
# The mail benchmark of the portable code on this machine (the program itself is
# measured under Wine by bench/run.sh): a 1 MiB message of 15,000 lines sent by T_Mail
# built natively, beside the floor of one send call a line and Python's smtplib, to the
# same real SMTP server on loopback.
#   bash bench/mail-bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-7}
state=$(mktemp -d)
. bench/stop.sh
trap 'stop_services "" "$state"; rm -rf "$state"' EXIT
cmake --preset bench >/dev/null
cmake --build --preset bench --target mail_bench >/dev/null
bash tests/support/smtp-server start "$state" 127.0.0.1 0 600
build/bench/bench/mail_bench "$state" "$rounds" >"$state/results.tsv"
read -r host port <"$state/address"
/usr/bin/python3 bench/smtplib_send.py "$state/message.eml" "$host" "$port" "$((rounds + 1))" | tail -n +2 |
  awk -v path="$(grep -m 1 '^mail, ' "$state/results.tsv" | cut -f 1)" \
    '{ printf "%s\tPython smtplib\t%.3f\n", path, $1 * 1000 }' >>"$state/results.tsv"
/usr/bin/python3 bench/table.py "$state/results.tsv"
