#include "Dialogs.h"

#include <windows.h>

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <iterator>

#include "Forms.h"

namespace {

HHOOK centerHook = nullptr;

// Moves the message box to the middle of the screen as it is activated.
LRESULT CALLBACK CenterOnActivate(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    RECT r;
    GetWindowRect(box, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UnhookWindowsHookEx(centerHook);
    centerHook = nullptr;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  (void)helpContext;
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
  static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
  static const UINT kinds[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL};
  const UINT style = icons[static_cast<int>(type)] | kinds[static_cast<int>(buttons)] | MB_DEFBUTTON1;
  HWND owner = GetActiveWindow();
  if (!owner && Application) owner = Application->Handle();
  centerHook = SetWindowsHookExA(WH_CBT, CenterOnActivate, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxA(owner, text.c_str(), captions[static_cast<int>(type)], style);
  if (centerHook) {
    UnhookWindowsHookEx(centerHook);
    centerHook = nullptr;
  }
  switch (answer) {
    case IDOK: return mrOk;
    case IDCANCEL: return mrCancel;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrNone;
  }
}

bool TColorDialog::Execute() {
  COLORREF custom[16];
  std::copy(std::begin(customColors_), std::end(customColors_), custom);
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = GetActiveWindow() ? GetActiveWindow() : (Application ? Application->Handle() : nullptr);
  choose.rgbResult = ColorToRGB(color_);
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_ANYCOLOR | CC_SHOWHELP;
  if (!ChooseColorA(&choose)) return false;
  color_ = static_cast<TColor>(choose.rgbResult);
  std::copy(std::begin(custom), std::end(custom), customColors_);
  return true;
}

HDC DefaultPrinterHandle() {
  char name[512] = "";
  DWORD size = sizeof name;
  if (!GetDefaultPrinterA(name, &size) || !name[0])
    throw EPrinter("There is no default printer currently selected");
  HDC dc = CreateDCA("WINSPOOL", name, nullptr, nullptr);
  if (!dc) throw EPrinter("Printer selected is not valid");
  return dc;
}

TFontDialog::TFontDialog() : PrinterHandle(DefaultPrinterHandle) {}

bool TFontDialog::Execute() {
  const HDC printer = PrinterHandle();
  LOGFONTA lf{};
  lf.lfHeight = font_.Height();
  lf.lfWeight = HasStyle(font_.Style(), TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = HasStyle(font_.Style(), TFontStyle::fsItalic);
  lf.lfUnderline = HasStyle(font_.Style(), TFontStyle::fsUnderline);
  lf.lfStrikeOut = HasStyle(font_.Style(), TFontStyle::fsStrikeOut);
  lf.lfCharSet = font_.Charset();
  lstrcpynA(lf.lfFaceName, font_.Name().c_str(), LF_FACESIZE);
  const COLORREF handedIn = ColorToRGB(font_.Color());
  CHOOSEFONTA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = GetActiveWindow() ? GetActiveWindow() : (Application ? Application->Handle() : nullptr);
  choose.hDC = printer;
  choose.lpLogFont = &lf;
  choose.rgbColors = handedIn;
  choose.Flags = CF_BOTH | CF_EFFECTS | CF_SHOWHELP | CF_WYSIWYG | CF_INITTOLOGFONTSTRUCT;
  const BOOL chosen = ChooseFontA(&choose);
  DeleteDC(printer);
  if (!chosen) return false;
  font_.SetName(lf.lfFaceName);
  font_.SetSize(choose.iPointSize / 10);
  if (choose.rgbColors != handedIn) font_.SetColor(static_cast<TColor>(choose.rgbColors));
  TFontStyles style = 0;
  if (lf.lfWeight >= FW_BOLD) style |= static_cast<unsigned>(TFontStyle::fsBold);
  if (lf.lfItalic) style |= static_cast<unsigned>(TFontStyle::fsItalic);
  if (lf.lfUnderline) style |= static_cast<unsigned>(TFontStyle::fsUnderline);
  if (lf.lfStrikeOut) style |= static_cast<unsigned>(TFontStyle::fsStrikeOut);
  font_.SetStyle(style);
  font_.SetCharset(lf.lfCharSet);
  return true;
}
