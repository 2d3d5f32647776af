#include "TrayIcon.h"

#include <cstring>

#include "WinCore.h"

BOOL DefaultShellNotifyIcon(DWORD message, TrayIconData* data) {
  return Shell_NotifyIconW(message, data);
}

TShellNotifyIcon ShellNotifyIcon = DefaultShellNotifyIcon;

namespace {

constexpr std::size_t kMaxTip = 62;
constexpr UINT_PTR kRetryTimer = 1;

// The shell announces a new taskbar (after it restarted) to every top-level window.
UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// The tip (UTF-8) in the record's wide characters, with its zero.
void CopyTip(const std::string& tip, WCHAR (&to)[128]) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, tip.data(), static_cast<int>(tip.size()), to,
                                         static_cast<int>(std::size(to)) - 1);
  to[length > 0 ? length : 0] = L'\0';
}

}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleTrayMessage(message, wParam, lParam);
  });
}

TTrayIcon::~TTrayIcon() {
  if (active_) DeleteIcon();
}

void TTrayIcon::FillIconData() {
  data_.cbSize = sizeof data_;
  data_.hWnd = window_.get();
  data_.uID = 0;
  // The standard tip also under the keyboard protocol, which hides it without NIF_SHOWTIP.
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  // The picture's own frame at the size the shell draws tray icons in.
  data_.hIcon = icon_.SizedHandle(GetSystemMetrics(SM_CXSMICON));
  CopyTip(toolTip_, data_.szTip);
  data_.uCallbackMessage = TrayCallbackMessage;
}

bool TTrayIcon::AddIcon() {
  FillIconData();
  inTray_ = ShellNotifyIcon(NIM_ADD, &data_) != FALSE;
  version4_ = false;
  if (inTray_) {
    // The keyboard protocol where the shell has it (Enter, Space and the menu key on the
    // icon); the first protocol, of mouse messages only, where it refuses it.
    TrayIconData version = data_;
    version.uVersion = NOTIFYICON_VERSION_4;
    version4_ = ShellNotifyIcon(NIM_SETVERSION, &version) != FALSE;
    KillTimer(window_.get(), kRetryTimer);
  } else if (active_) {
    // At sign-in the shell's notification area may not be ready yet, and the new
    // taskbar's announcement may never come: the add is tried again for a while.
    attemptsLeft_ = retry_.attempts;
    if (attemptsLeft_ > 0) SetTimer(window_.get(), kRetryTimer, retry_.interval, nullptr);
  }
  if (toolTip_.empty()) PostMessageW(window_.get(), TipRefreshMessage, 0, 0);
  return inTray_;
}

void TTrayIcon::RetryAdd() {
  --attemptsLeft_;
  if (!active_ || attemptsLeft_ < 0) {
    KillTimer(window_.get(), kRetryTimer);
    return;
  }
  FillIconData();
  // A shell that took an add while reporting it failed (it timed out) already has the
  // entry, and refuses another add of it.
  if (ShellNotifyIcon(NIM_MODIFY, &data_) != FALSE) {
    inTray_ = true;
    KillTimer(window_.get(), kRetryTimer);
    return;
  }
  const int left = attemptsLeft_;
  if (!AddIcon() && left == 0) KillTimer(window_.get(), kRetryTimer);
  if (!inTray_) attemptsLeft_ = left;  // AddIcon's failure does not renew the attempts
}

bool TTrayIcon::ModifyIcon() {
  FillIconData();
  if (!active_) return true;
  return ShellNotifyIcon(NIM_MODIFY, &data_) != FALSE;
}

bool TTrayIcon::DeleteIcon() {
  KillTimer(window_.get(), kRetryTimer);
  inTray_ = version4_ = false;
  return ShellNotifyIcon(NIM_DELETE, &data_) != FALSE;
}

void TTrayIcon::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active)
    AddIcon();
  else
    DeleteIcon();
}

void TTrayIcon::SetIcon(TIcon* icon) {
  if (icon == &icon_) return;
  icon_.Assign(icon);
  ModifyIcon();
}

void TTrayIcon::SetToolTip(const std::string& tip) {
  toolTip_ = tip.substr(0, kMaxTip);
  ModifyIcon();
}

LRESULT TTrayIcon::HandleTrayMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TipRefreshMessage) {
    SetToolTip(toolTip_);
    return 0;
  }
  if (message == TrayCallbackMessage) {
    // The keyboard protocol puts the event in the low word (the icon's number in the
    // high one) and the icon's place in wParam; the first one, the mouse message whole.
    HandleNotification(version4_ ? LOWORD(lParam) : static_cast<UINT>(lParam), wParam);
    return 0;
  }
  if (message == WM_TIMER && wParam == kRetryTimer) {
    RetryAdd();
    return 0;
  }
  // The entry went with the old taskbar: an active icon adds it again.
  if (message == TaskbarCreatedMessage() && active_) {
    AddIcon();
    return 0;
  }
  return DefWindowProcW(window_.get(), message, wParam, lParam);
}

void TTrayIcon::HandleNotification(UINT event, WPARAM wParam) {
  // With the keyboard protocol a left click sends its release and then NIN_SELECT;
  // NIN_SELECT alone is Enter or Space on an icon that the mouse selected.
  const bool afterRelease = releaseSeen_;
  releaseSeen_ = event == WM_LBUTTONUP;
  switch (event) {
    case WM_LBUTTONUP:
      if (OnClick) OnClick(this);
      break;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(this);
      break;
    case WM_RBUTTONUP:
      // The keyboard protocol follows it with WM_CONTEXTMENU, which opens the menu.
      if (!version4_) PopupAtCursor();
      break;
    case NIN_SELECT:
      if (version4_ && !afterRelease && OnClick) OnClick(this);
      break;
    case NIN_KEYSELECT:  // Enter or Space on the icon selected with the keyboard
      if (version4_ && OnClick) OnClick(this);
      break;
    case WM_CONTEXTMENU:  // a right click, the menu key or Shift+F10 on the icon
      if (version4_)
        PopupAt(POINT{static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam))});
      break;
    default:
      break;
  }
}

void TTrayIcon::PopupAtCursor() {
  POINT at{};
  GetCursorPos(&at);
  PopupAt(at);
}

void TTrayIcon::PopupAt(POINT at) {
  if (PopupMenu) {
    // The window that owns the tracked menu goes to the front, so that a click
    // elsewhere closes the menu; the menu posts WM_NULL to it when it has closed.
    SetForegroundWindow(TPopupMenu::OwnerWindow());
    RunningApplication()->ProcessMessages();
    PopupMenu->Popup(at.x, at.y);
  }
  if (OnRightClick) OnRightClick(this, TMouseButton::mbRight, 0, at.x, at.y);
}
