#include "Dialogs.h"

#include <windows.h>

#include <commdlg.h>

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
