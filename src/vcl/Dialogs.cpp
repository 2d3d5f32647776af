#include "Dialogs.h"

#include <commdlg.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Handles.h"
#include "Printers.h"
#include "Utf.h"
#include "WinCore.h"

namespace {

UniqueHook centerHook;

// The dialogs' owner: the active window of the program, else the application's, so
// that a tray click can find the dialog and bring it to the front.
HWND DialogOwner() {
  HWND owner = GetActiveWindow();
  TApplicationCore* const application = RunningApplication();
  if (application && !application->OwnsWindow(owner)) owner = application->Handle();
  return owner;
}

// Runs a system box or dialog as a modal box of the program: the program's other
// windows are disabled while it is open, and the window that was active before it is
// active again after it.
template <class Dialog>
auto RunModal(Dialog dialog) {
  const HWND before = GetActiveWindow();
  const auto result = [&] {
    const TTaskModal modal;
    return dialog();
  }();
  if (TApplicationCore* application = RunningApplication())
    application->RestoreActiveWindow(before);
  return result;
}

// Moves the message box to the middle of the screen as it is activated.
LRESULT CALLBACK CenterOnActivate(int code, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  Guarded([&] {
    if (code == HCBT_ACTIVATE) {
      const HWND box = reinterpret_cast<HWND>(wParam);
      RECT r;
      GetWindowRect(box, &r);
      const int width = r.right - r.left, height = r.bottom - r.top;
      SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      centerHook.reset();
    }
    result = CallNextHookEx(nullptr, code, wParam, lParam);
  });
  return result;
}

}  // namespace

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  (void)helpContext;
  static const wchar_t* const captions[] = {L"Warning", L"Error", L"Information", L"Confirm"};
  static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
  static const UINT kinds[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL};
  const UINT style =
      icons[static_cast<int>(type)] | kinds[static_cast<int>(buttons)] | MB_DEFBUTTON1;
  centerHook.reset(SetWindowsHookExW(WH_CBT, CenterOnActivate, nullptr, GetCurrentThreadId()));
  const int answer = RunModal([&] {
    return MessageBoxW(DialogOwner(), Widen(text).c_str(), captions[static_cast<int>(type)], style);
  });
  centerHook.reset();
  switch (answer) {
    case IDOK:
      return mrOk;
    case IDCANCEL:
      return mrCancel;
    case IDYES:
      return mrYes;
    case IDNO:
      return mrNo;
    default:
      return mrNone;
  }
}

bool TColorDialog::Execute() {
  COLORREF custom[16];
  std::copy(std::begin(customColors_), std::end(customColors_), custom);
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = DialogOwner();
  choose.rgbResult = ColorToRGB(color_);
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_ANYCOLOR | CC_SHOWHELP;
  if (!RunModal([&] { return ChooseColorW(&choose); })) return false;
  color_ = static_cast<TColor>(choose.rgbResult);
  std::copy(std::begin(custom), std::end(custom), customColors_);
  return true;
}

TFontDialog::TFontDialog() : PrinterHandle([] { return Printer().NewDeviceContext(); }) {}

bool TFontDialog::Execute() {
  const UniqueDc printer = PrinterHandle();
  LOGFONTW lf = font_.LogFont();
  const COLORREF handedIn = ColorToRGB(font_.Color());
  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = DialogOwner();
  choose.hDC = printer.get();
  choose.lpLogFont = &lf;
  choose.rgbColors = handedIn;
  choose.Flags = CF_BOTH | CF_EFFECTS | CF_SHOWHELP | CF_WYSIWYG | CF_INITTOLOGFONTSTRUCT;
  if (!RunModal([&] { return ChooseFontW(&choose); })) return false;
  const TColor color =
      choose.rgbColors != handedIn ? static_cast<TColor>(choose.rgbColors) : font_.Color();
  font_.SetLogFont(lf);
  if (lf.lfHeight >= 0) font_.SetSize(choose.iPointSize / 10);
  font_.SetColor(color);
  return true;
}

namespace {

// The device's names as a DEVNAMES record: the offsets, then driver, device and port.
UniqueGlobal MakeDevNames(const TPrinterDevice& device) {
  // The offsets count characters (wide ones, for the wide dialog).
  const std::size_t header = sizeof(DEVNAMES) / sizeof(wchar_t);
  const std::wstring names[] = {Widen(device.Driver), Widen(device.Device), Widen(device.Port)};
  std::size_t size = header;
  for (const std::wstring& name : names) size += name.size() + 1;
  UniqueGlobal memory = NewGlobal(size * sizeof(wchar_t));
  {
    const GlobalLocked lock(memory.get());
    auto* chars = static_cast<wchar_t*>(lock.Data());
    auto* record = reinterpret_cast<DEVNAMES*>(chars);
    WORD* offsets[] = {&record->wDriverOffset, &record->wDeviceOffset, &record->wOutputOffset};
    std::size_t at = header;
    for (int i = 0; i < 3; ++i) {
      *offsets[i] = static_cast<WORD>(at);
      std::memcpy(chars + at, names[i].c_str(), (names[i].size() + 1) * sizeof(wchar_t));
      at += names[i].size() + 1;
    }
    record->wDefault = 0;
  }
  return memory;
}

UniqueGlobal MakeDevMode(const TPrinterDevice& device) {
  if (device.DevMode.empty()) return UniqueGlobal();
  UniqueGlobal memory = NewGlobal(device.DevMode.size());
  std::memcpy(GlobalLocked(memory.get()).Data(), device.DevMode.data(), device.DevMode.size());
  return memory;
}

TPrinterDevice DeviceFrom(HGLOBAL devNames, HGLOBAL devMode) {
  TPrinterDevice device;
  if (devNames) {
    const GlobalLocked lock(devNames);
    const auto* chars = static_cast<const wchar_t*>(lock.Data());
    const auto* record = reinterpret_cast<const DEVNAMES*>(chars);
    device.Driver = Narrow(chars + record->wDriverOffset);
    device.Device = Narrow(chars + record->wDeviceOffset);
    device.Port = Narrow(chars + record->wOutputOffset);
  }
  if (devMode) {
    const GlobalLocked lock(devMode);
    const auto* mode = static_cast<const DEVMODEW*>(lock.Data());
    const std::size_t size = std::min<std::size_t>(mode->dmSize + mode->dmDriverExtra, lock.Size());
    const auto* bytes = static_cast<const BYTE*>(lock.Data());
    device.DevMode.assign(bytes, bytes + size);
  }
  return device;
}

}  // namespace

bool TPrinterSetupDialog::Execute() {
  TPrinter& printer = Printer();
  const TPrinterDevice& current = printer.Current();
  UniqueGlobal devNames = MakeDevNames(current);
  UniqueGlobal devMode = MakeDevMode(current);
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = DialogOwner();
  dialog.hDevNames = devNames.get();
  dialog.hDevMode = devMode.get();
  dialog.Flags = PD_PRINTSETUP;
  const bool confirmed = RunModal([&] { return PrintDlgW(&dialog); }) != FALSE;
  // The dialog may have freed or reallocated our records: what it hands back is what
  // we own, and the handles handed in are no longer ours to free.
  (void)devNames.release();
  (void)devMode.release();
  devNames.reset(dialog.hDevNames);
  devMode.reset(dialog.hDevMode);
  if (confirmed) printer.SetCurrent(DeviceFrom(devNames.get(), devMode.get()));
  return confirmed;
}
