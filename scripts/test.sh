#!/usr/bin/env bash
# Installs what is missing, builds both configurations with warnings as errors and
# runs every test: the portable code natively under the sanitizers (with the fuzz
# targets for a few seconds each), then the Windows build under Wine, which also makes
# the release files (build/win32/release) and tests them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Light on small machines, parallel on large ones.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

cmake --preset native -DSCRIVLO_WERROR=ON
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

# The benchmarks are built (not run) so that they keep compiling.
cmake --preset bench -DSCRIVLO_WERROR=ON
cmake --build --preset bench -j "$jobs"

cmake --preset win32 -DSCRIVLO_WERROR=ON
cmake --build --preset win32 -j "$jobs"
ctest --preset win32
