#!/usr/bin/env bash
# The benchmark of what a user waits for: the shipped scrivlo.exe driven from outside
# in a Wine virtual desktop of its own, each path beside its floor in the same run,
# interleaved round by round, and one table at the end.
#   bash bench/run.sh [-n ROUNDS] [--sizes "1 4 16"] [--lines "64 128 256 1024 10240"]
#                     [--line-bound SECONDS] [--keep DIR]
# ROUNDS (5 by default) rounds of every path; --sizes are the notes (MiB) for the first
# showing and the memory with notes shown; keys are typed into an empty memo and into
# each of them. --lines are single unbroken lines (KiB) shown once each, every showing
# stopped at --line-bound seconds (60 by default) and reported as that bound. Builds what it runs in the win32 configuration first. The
# display, the Wine prefix and the SMTP server are its own, stopped by their PID or
# their own wineserver -k whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

rounds=5
sizes="1 4 16"
lines="64 128 256 1024 10240"
line_bound=60
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) rounds=${2:?}; shift 2 ;;
    --sizes) sizes=${2:?}; shift 2 ;;
    --lines) lines=${2?}; shift 2 ;;
    --line-bound) line_bound=${2:?}; shift 2 ;;
    --keep) keep=${2:?}; shift 2 ;;
    *) echo "usage: $0 [-n ROUNDS] [--sizes \"1 4 16\"] [--lines \"64 256\"] [--line-bound S] [--keep DIR]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/scrivlo-bench.XXXXXX")
if ! { cmake --preset win32 && cmake --build --preset win32 --target scrivlo desk_bench floor \
  notes_file_bench mail_bench mail_dialog_bench print_bench find_bench scrivlo_add_root; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  rm -rf "$work"
  exit 1
fi
# The programs measured are copies, so that a build during the run changes nothing.
bench=$work/bin
mkdir -p "$bench"
cp "$root"/build/win32/src/app/scrivlo.exe "$root"/build/win32/bench/{desk_bench,floor,notes_file_bench,mail_bench,mail_dialog_bench,print_bench,find_bench}.exe \
  "$root"/build/win32/tests/support/scrivlo_add_root.exe "$bench/"
session=$work/session
mail=$work/mail
submission=$work/submission
. bench/stop.sh
cleanup() {
  stop_services "$session" "$mail" "$submission"
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$work"/results.tsv "$work"/*.log "$keep"/ 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

results=$work/results.tsv
: >"$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "setting up: Wine session, notes texts, SMTP server" >&2
bash tests/support/wine-session start "$session"
mkdir -p "$work/texts"
for mib in 1 4 16 32 $sizes; do
  [ -f "$work/texts/$mib.svl" ] || /usr/bin/python3 bench/notes_text.py $((mib << 20)) "$work/texts/$mib.svl"
done
bash tests/support/smtp-server start "$mail" 127.0.0.1 0 3600 >/dev/null

wine_path() { printf 'Z:%s' "$1" | tr / '\\'; }
run_wine() { timeout "$1" "$root/tests/support/wine-run" "$session" "${@:2}" 2>>"$work/errors.log" | tr -d '\r'; }

# The submission servers (ports 587 and 465: as root only), on addresses of their own,
# with their authority trusted by the benchmark's prefix.
bash tests/support/smtp-server try-submission "$submission" 127.0.0.41 3600 >/dev/null
submission_arg=
if [ -f "$submission/unavailable" ]; then
  echo "no submission servers (ports 587 and 465 need root): mail over TLS not measured" >&2
elif run_wine 60 "$bench/scrivlo_add_root.exe" "$(wine_path "$submission/ca.der")" >/dev/null; then
  submission_arg=$(wine_path "$submission")
else
  echo "the test authority could not be trusted: mail over TLS not measured" >&2
fi

ours_cmd=$(wine_path "$bench/scrivlo.exe")
floor_cmd=$(wine_path "$bench/floor.exe")

# One program, one round: start it in a notes directory holding MIB of notes (0: no
# notes file), then show its notes and type KEYS characters. Or, with TEXT SIZE BOUND,
# the notes are TEXT, named SIZE in the rows, and the showing is stopped at BOUND s.
desk() {
  local who=$1 mib=$2 keys=$3 text=${4:-$work/texts/$2.svl} bounded=("${@:5}") dir="$work/notes-$1"
  local cmd host="Floor Host" notes="Floor Notes" label
  case "$who" in
    ours) cmd=$ours_cmd host="Placeholder Form" notes="Scrivlo 4.0" label=ours ;;
    memo) cmd="$floor_cmd memo" label="edit, scroll+status bar" ;;
    bare) cmd="$floor_cmd bare" label="edit with scroll bar" ;;
    wide) cmd="$floor_cmd memo wide" label="wide edit, scroll+status bar" ;;
    wrap) cmd="$floor_cmd memo wrap" label="wide edit, own word breaks" ;;
    tray) cmd="$floor_cmd tray" notes="-" label="one window and an icon" ;;
  esac
  rm -rf "$dir"
  mkdir -p "$dir"
  # Every round of ours is a first run: no window placement or font kept from before.
  if [ "$who" = ours ]; then
    timeout 60 "$root/tests/support/wine-run" "$session" reg delete 'HKCU\Software\Tavrin Corp.' /f \
      >/dev/null 2>&1 || true
  fi
  local length=0
  if [ "$mib" != 0 ]; then
    cp "$text" "$dir/scrivlo.svl"
    length=$(stat -c %s "$dir/scrivlo.svl")
  fi
  (cd "$dir" && run_wine 900 "$bench/desk_bench.exe" "$label" "$cmd" "$host" "$notes" "$length" "$keys" \
    "${bounded[@]}") \
    >>"$results" || echo "round failed: $who with $mib MiB (see errors.log)" >&2
}

# Typing: many keys into an empty memo, fewer into long notes (each costs the edit
# control far more there).
keys_for() {
  case "$1" in 0) echo 21 ;; 1) echo 7 ;; *) echo 3 ;; esac
}

desk_sizes=$(printf '%s\n' 0 $sizes | sort -nu)
for round in $(seq "$rounds"); do
  echo "round $round of $rounds" >&2
  # Odd rounds start with ours, even ones with the floor, so that drift in the
  # machine's load falls on both alike.
  for mib in $desk_sizes; do
    # The wide floors: the same edit control wide, with and without the memo's word breaks.
    case "$mib" in 0) floors="memo bare tray" ;; 1) floors="memo bare wide wrap" ;; *) floors="memo wide wrap" ;; esac
    if [ $((round % 2)) = 1 ]; then order="ours $floors"; else order="$floors ours"; fi
    for who in $order; do desk "$who" "$mib" "$(keys_for "$mib")"; done
  done
  read -r host port <"$mail/address"
  run_wine 300 "$bench/mail_bench.exe" "$(wine_path "$mail")" 1 $submission_arg >>"$results" ||
    echo "round failed: mail (see errors.log)" >&2
  /usr/bin/python3 bench/smtplib_send.py "$mail/message.eml" "$host" "$port" 2 | tail -n 1 |
    awk -v path="$(grep -m 1 '^mail, ' "$results" | cut -f 1)" \
      '{ printf "%s\tPython smtplib\t%.3f\n", path, $1 * 1000 }' >>"$results"
  if [ -n "$submission_arg" ]; then
    read -r host port <"$submission/starttls/address"
    /usr/bin/python3 bench/smtplib_submit.py "$mail/message.eml" "$host" "$port" 2 \
      "$submission/pki/ca.pem" notes@scrivlo.example letmein-42 | tail -n 1 |
      awk -v path="$(grep -m 1 '^mail over TLS' "$results" | cut -f 1)" \
        '{ printf "%s\tPython smtplib, STARTTLS and login\t%.3f\n", path, $1 * 1000 }' >>"$results"
  fi
done
# Single unbroken lines (a pasted line of data), shown once each.
for kib in $lines; do
  echo "a line of $kib KiB" >&2
  /usr/bin/python3 -c 'import random, sys; r = random.Random(22); n = int(sys.argv[1]) << 10
sys.stdout.write("".join(r.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") for _ in range(n)))' \
    "$kib" >"$work/texts/line-$kib.svl"
  for who in ours wide wrap; do
    desk "$who" line 0 "$work/texts/line-$kib.svl" "$kib KiB line" "$line_bound"
  done
done

# What the user waits for when mailing big notes: from the click on Send until the
# dialog has closed, beside Python's smtplib sending the same delivered message to the
# same server (one round each: a round of 4 MiB takes half a minute under Wine).
mkdir -p "$work/mailing"
read -r host port <"$mail/address"
for mib in 1 4; do
  (cd "$work/mailing" && run_wine 1200 "$bench/mail_dialog_bench.exe" \
    "$(wine_path "$work/texts/$mib.svl")" "$host:$port" 1 "$mib MiB") >>"$results" ||
    echo "failed: mailing $mib MiB from the dialog (see errors.log)" >&2
  delivered=$(ls -t "$mail"/spool/*.eml 2>/dev/null | head -n 1)
  [ -n "$delivered" ] && /usr/bin/python3 bench/smtplib_send.py "$delivered" "$host" "$port" 2 |
    tail -n 1 | awk -v path="mail from Send to the dialog closing, $mib MiB" \
      '{ printf "%s\tPython smtplib, the same message\t%.3f\n", path, $1 * 1000 }' >>"$results"
done

mkdir -p "$work/files"
for mib in 1 32; do
  (cd "$work/files" && run_wine 1800 "$bench/notes_file_bench.exe" "$(wine_path "$work/texts/$mib.svl")" "$rounds") \
    >>"$results" || echo "failed: save and scan of $mib MiB (see errors.log)" >&2
done
# Find Next in 16 MiB with the only match at the end, beside a plain search of the text.
(cd "$work/files" && run_wine 1800 "$bench/find_bench.exe" "$(wine_path "$work/texts/16.svl")" "$rounds") \
  >>"$results" || echo "failed: Find Next in 16 MiB (see errors.log)" >&2
(cd "$work/files" && run_wine 300 "$bench/print_bench.exe") >"$work/print.txt" ||
  echo "failed: printing (see errors.log)" >&2

echo
echo "scrivlo.exe under $(wine --version) in a virtual desktop, $rounds rounds; milliseconds unless MiB"
echo "$(nproc) cores; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after; $(date -u '+%Y-%m-%d %H:%M UTC')"
/usr/bin/python3 bench/table.py "$results"
echo
echo "printing, from Print to the end of the job (no floor):"
cat "$work/print.txt"
if [ -s "$work/errors.log" ]; then
  echo
  echo "errors:"
  cat "$work/errors.log"
fi
