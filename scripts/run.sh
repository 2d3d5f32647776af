#!/usr/bin/env bash
# Builds scrivlo.exe and starts it under Wine in Wine's virtual desktop, whose taskbar
# shows the tray icon. The notes file is kept in the directory the program starts in:
# by default ~/.local/share/scrivlo/notes (SCRIVLO_NOTES_DIR), with the Wine prefix in
# ~/.local/share/scrivlo/wine (SCRIVLO_WINEPREFIX). The prefix gets what a Windows
# desktop has (scripts/demo-prefix): the faces programs ask for, and a default printer
# whose pages land as PDF files in ~/.local/share/scrivlo/printouts (SCRIVLO_PRINT_DIR),
# unless the machine has CUPS printers, which Wine then offers instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
cmake --preset win32
cmake --build --preset win32 --target scrivlo

data=${XDG_DATA_HOME:-$HOME/.local/share}/scrivlo
notes=${SCRIVLO_NOTES_DIR:-$data/notes}
printouts=${SCRIVLO_PRINT_DIR:-$data/printouts}
export WINEPREFIX=${SCRIVLO_WINEPREFIX:-$data/wine}
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$notes" "$WINEPREFIX"

if [ -z "${DISPLAY:-}" ]; then
  # No screen: give the program one of its own, stopped with this script.
  for n in $(seq 91 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
  echo "run: no DISPLAY; the program runs on Xvfb $DISPLAY"
fi

bash "$root/scripts/demo-prefix" "$printouts"
cd "$notes"
echo "run: notes in $notes"
wine explorer /desktop=scrivlo,1024x768 "$root/build/win32/src/app/scrivlo.exe"
