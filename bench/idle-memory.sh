#!/usr/bin/env bash
# The program's memory while it idles in the tray: resident and private kilobytes of its
# Wine process, 10 s after it started, three rounds per program file.
#   bash bench/idle-memory.sh [PROGRAM.exe...]   (default: the win32 build's scrivlo.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target scrivlo
  programs=("$root/build/win32/src/app/scrivlo.exe")
fi
state=$root/build/win32/memory-session
scratch=$(mktemp -d)
. bench/stop.sh
trap 'stop_services "$state" ""; rm -rf "$scratch"' EXIT
bash tests/support/wine-session start "$state"
for round in 1 2 3; do
  for program in "${programs[@]}"; do
    dir=$(mktemp -d "$scratch/run-XXXXXX")
    (cd "$dir" && exec "$root/tests/support/wine-run" "$state" "$program" </dev/null >/dev/null 2>&1) &
    pid=$!
    # wine-run and wine exec into the program's own process: same PID, once it has started.
    for _ in $(seq 100); do
      grep -qF "$(basename "$program")" "/proc/$pid/cmdline" 2>/dev/null && break
      sleep 0.1
    done
    sleep 10
    rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup")
    private=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup")
    echo "round $round: $program ($(stat -c %s "$program") bytes): resident $rss KiB, private $private KiB"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done
