#!/usr/bin/env bash
# Installs what building and testing need on Debian (bookworm), when it is missing.
# Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build git ca-certificates
  g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
  clang libclang-rt-14-dev clang-format clang-tidy
  googletest libgtest-dev libbenchmark-dev
  wine wine32 wine64 xvfb xauth x11-utils xdotool imagemagick
  python3 python3-aiosmtpd
  ghostscript locales
  nsis fonts-wine fonts-liberation
)

# Where the machine prints through CUPS, 32-bit Wine needs the i386 CUPS library to
# see those printers (scripts/run.sh then adds none of its own).
if command -v lpstat >/dev/null && [ -n "$(lpstat -e 2>/dev/null)" ]; then
  packages+=(libcups2:i386)
fi

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Wine runs 32-bit programs through the i386 half of the archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  arch_p=$p
  [ "$p" = wine32 ] && arch_p=wine32:i386
  if ! dpkg-query -W -f='${Status}' "$arch_p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$arch_p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "setup: installing ${missing[*]:-(package lists only)}"
  as_root apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" </dev/null
  fi
fi
