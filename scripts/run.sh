#!/usr/bin/env bash
# Builds scrivlo.exe and starts it under Wine in Wine's virtual desktop, whose taskbar
# shows the tray icon. The notes file is kept in the directory the program starts in:
# by default ~/.local/share/scrivlo/notes (SCRIVLO_NOTES_DIR), with the Wine prefix in
# ~/.local/share/scrivlo/wine (SCRIVLO_WINEPREFIX). The prefix gets what a Windows
# desktop has: the faces programs ask for, and a default printer whose pages land as
# PDF files in ~/.local/share/scrivlo/printouts (SCRIVLO_PRINT_DIR), unless the machine
# has CUPS printers, which Wine then offers instead.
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
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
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

# A Unix path as the prefix's Z: drive names it.
dos_path() {
  printf 'Z:%s' "$1" | tr / '\\'
}

# Wine's PostScript driver with a port that is a command: each job becomes a PDF.
write_printer() {
  local print='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print'
  local devices='HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion'
  local name="Scrivlo PDF"
  local port="|'$root/scripts/print-to-pdf' '$printouts'"
  port=${port//\\/\\\\}
  printf 'REGEDIT4\n\n'
  printf '[%s\\Environments\\Windows NT x86\\Drivers\\Version-3\\%s]\n' "$print" "$name"
  printf '"Driver"="wineps.drv"\n"Configuration File"="wineps.drv"\n"Data File"="scrivlo.ppd"\n'
  printf '"Datatype"="RAW"\n"Version"=dword:00000003\n\n'
  printf '[%s\\Printers\\%s]\n"Name"="%s"\n"Port"="%s"\n"Printer Driver"="%s"\n' \
    "$print" "$name" "$name" "$port" "$name"
  printf '"Print Processor"="WinPrint"\n"Datatype"="RAW"\n\n'
  printf '[%s\\Devices]\n"%s"="wineps.drv,%s"\n\n' "$devices" "$name" "$port"
  printf '[%s\\Windows]\n"Device"="%s,wineps.drv,%s"\n\n' "$devices" "$name" "$port"
}

has_cups_printers() {
  command -v lpstat >/dev/null && [ -n "$(lpstat -e 2>/dev/null)" ]
}

[ -f "$WINEPREFIX/system.reg" ] || wineboot -i
bash "$root/scripts/wine-fonts" "$WINEPREFIX"
wine regedit /S "$(dos_path "$root/scripts/wine-fonts.reg")"
if has_cups_printers; then
  echo "run: printing goes to this machine's CUPS printers"
else
  mkdir -p "$printouts" "$WINEPREFIX/drive_c/windows/system32/spool/drivers/w32x86/3"
  cp "$root/tests/support/printing/scrivlo.ppd" "$WINEPREFIX/drive_c/windows/system32/spool/drivers/w32x86/3/"
  write_printer >"$WINEPREFIX/scrivlo-printer.reg"
  wine regedit /S "$(dos_path "$WINEPREFIX/scrivlo-printer.reg")"
  echo "run: printouts in $printouts"
fi
cd "$notes"
echo "run: notes in $notes"
wine explorer /desktop=scrivlo,1024x768 "$root/build/win32/src/app/scrivlo.exe"
