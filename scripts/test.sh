#!/usr/bin/env bash
# Installs what is missing, builds both configurations with warnings as errors and
# runs every test: the portable code natively under the sanitizers (with the fuzz
# targets for a few seconds each), then the Windows build under Wine, which also makes
# the release files (build/win32/release) and tests them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The tree's one C++ format, before anything is built.
bash scripts/check-format

# A ctest run of one preset, then its counts of test cases and skips, with the reason
# of each skip; a skip that tests/expected-skips does not allow here fails the run.
run_tests() {
  local preset=$1 results="$PWD/build/$1/test-results.xml" status=0
  shift
  rm -f "$results"
  # Whole outputs: each program prints its counts and skips at its end.
  ctest --preset "$preset" --output-junit "$results" --test-output-size-passed 16000000 \
    --test-output-size-failed 16000000 "$@" || status=$?
  if [ -f "$results" ]; then
    python3 tests/support/test-counts "$results" tests/expected-skips || status=1
  fi
  return "$status"
}

# Light on small machines, parallel on large ones. The Windows tests mostly wait on
# windows and timers under Wine, each in a desktop of its own: two of them a core.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
wine_jobs=$(($(nproc) * 2))
[ "$wine_jobs" -gt 12 ] && wine_jobs=12

cmake --preset native -DSCRIVLO_WERROR=ON
cmake --build --preset native -j "$jobs"
# clang-tidy over the portable code, with the checks .clang-tidy gives and why.
bash scripts/check-tidy
run_tests native -j "$jobs"

# The benchmarks are built (not run) so that they keep compiling.
cmake --preset bench -DSCRIVLO_WERROR=ON
cmake --build --preset bench -j "$jobs"

cmake --preset win32 -DSCRIVLO_WERROR=ON
cmake --build --preset win32 -j "$jobs"
run_tests win32 -j "$wine_jobs"
