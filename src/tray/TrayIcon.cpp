#include "TrayIcon.h"

#include <shellapi.h>

#include <cstring>

#include "WinCore.h"

static_assert(sizeof(TrayIconData) == 88, "the first layout of the notification record");

BOOL DefaultShellNotifyIcon(DWORD message, TrayIconData* data) {
  return Shell_NotifyIconA(message, reinterpret_cast<NOTIFYICONDATAA*>(data));
}

TShellNotifyIcon ShellNotifyIcon = DefaultShellNotifyIcon;

namespace {

constexpr std::size_t kMaxTip = 62;

// The shell announces a new taskbar (after it restarted) to every top-level window.
UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleTrayMessage(message, wParam, lParam);
  });
}

TTrayIcon::~TTrayIcon() {
  if ((!Designing() && active_) || (Designing() && showDesigning_)) DeleteIcon();
}

void TTrayIcon::FillIconData() {
  data_.cbSize = sizeof data_;
  data_.hWnd = window_.get();
  data_.uID = 0;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.hIcon = icon_.Handle();
  std::memcpy(data_.szTip, toolTip_.c_str(), toolTip_.size() + 1);
  data_.uCallbackMessage = TrayCallbackMessage;
}

bool TTrayIcon::AddIcon() {
  FillIconData();
  const bool added = ShellNotifyIcon(NIM_ADD, &data_) != FALSE;
  if (toolTip_.empty()) PostMessageA(window_.get(), TipRefreshMessage, 0, 0);
  return added;
}

bool TTrayIcon::ModifyIcon() {
  FillIconData();
  if (!active_) return true;
  return ShellNotifyIcon(NIM_MODIFY, &data_) != FALSE;
}

bool TTrayIcon::DeleteIcon() { return ShellNotifyIcon(NIM_DELETE, &data_) != FALSE; }

void TTrayIcon::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (Designing()) return;
  if (active)
    AddIcon();
  else
    DeleteIcon();
}

void TTrayIcon::SetShowDesigning(bool show) {
  if (!Designing() || show == showDesigning_) return;
  showDesigning_ = show;
  if (show)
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
    switch (static_cast<UINT>(lParam)) {
      case WM_LBUTTONUP:
        if (OnClick) OnClick(this);
        break;
      case WM_LBUTTONDBLCLK:
        if (OnDblClick) OnDblClick(this);
        break;
      case WM_RBUTTONUP:
        PopupAtCursor();
        break;
      default:
        break;
    }
    return 0;
  }
  // The entry went with the old taskbar: an active icon adds it again.
  if (message == TaskbarCreatedMessage() && active_ && !Designing()) {
    AddIcon();
    return 0;
  }
  return DefWindowProcW(window_.get(), message, wParam, lParam);
}

void TTrayIcon::PopupAtCursor() {
  POINT at{};
  GetCursorPos(&at);
  if (PopupMenu) {
    TApplicationCore* const application = RunningApplication();
    SetForegroundWindow(application->Handle());
    application->ProcessMessages();
    PopupMenu->Popup(at.x, at.y);
  }
  if (OnRightClick) OnRightClick(this, TMouseButton::mbRight, 0, at.x, at.y);
}
