#!/usr/bin/env bash
# The mail benchmark: a 1 MiB message of 15,000 lines sent by T_Mail (natively, or as
# the Windows program under Wine) and by Python's smtplib to the same real SMTP server
# on loopback, in one run. Builds what it runs first.
#   bash bench/mail-bench.sh [native|wine] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
where=${1:-native}
rounds=${2:-7}
state=$(mktemp -d)
session=$root/build/win32/bench-session
cleanup() {
  bash "$root/tests/support/smtp-server" stop "$state" || true
  if [ "$where" = wine ]; then bash "$root/tests/support/wine-session" stop "$session" || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
bash tests/support/smtp-server start "$state" 127.0.0.1 0 600

case "$where" in
  native)
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target mail_bench >/dev/null
    ours=$(build/bench/bench/mail_bench "$state" "$rounds")
    ;;
  wine)
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target mail_bench >/dev/null
    bash tests/support/wine-session start "$session"
    ours=$(tests/support/wine-run "$session" build/win32/bench/mail_bench.exe \
      "Z:$(printf '%s' "$state" | tr / '\\')" "$rounds" | tr -d '\r')
    ;;
  *) echo "usage: $0 [native|wine] [ROUNDS]" >&2; exit 2 ;;
esac

echo "$ours"
read -r host port <"$state/address"
python_ms=$(/usr/bin/python3 bench/smtplib_send.py "$state/message.eml" "$host" "$port" \
  "$((rounds + 1))" | tail -n +2 | sort -n | awk -v n="$rounds" '
    { t[NR] = $1 } END { printf "%.1f", t[int(n / 2) + 1] * 1000 }')
ours_ms=$(echo "$ours" | awk '/T_Mail/ { print $(NF - 1) }')
printf '  Python smtplib:           %8.1f ms\n' "$python_ms"
awk -v a="$ours_ms" -v b="$python_ms" 'BEGIN { printf "  ratio T_Mail / smtplib:   %8.2f\n", a / b }'
