#!/usr/bin/env bash
# Runs the Windows benchmarks under Wine, in a Wine session of their own and a scratch
# directory, after building them in the win32 configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target notes_file_bench form_bench print_bench
state=$root/build/win32/bench-session
scratch=$(mktemp -d)
trap 'bash "$root/tests/support/wine-session" stop "$state"; rm -rf "$scratch"' EXIT
bash tests/support/wine-session start "$state"
cd "$scratch"
run() { "$root/tests/support/wine-run" "$state" "$root/build/win32/bench/$1.exe" "${@:2}"; }
run notes_file_bench
for _ in 1 2 3 4 5; do run form_bench baseline; run form_bench startup; done
run form_bench show
run form_bench typing
run print_bench
