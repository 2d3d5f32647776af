// The notification-area icon: one entry in the tray, the shell's mouse notifications
// for it turned into events.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Graphics.h"
#include "Menus.h"
#include "WinCore.h"

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = WORD;  // scShift, scCtrl, scAlt bits
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

// The notification record in its first, 88-byte layout (a 64-byte tip).
struct TrayIconData {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[64];
};

// The shell's notification-icon call; tests put a recorder in its place.
using TShellNotifyIcon = std::function<BOOL(DWORD message, TrayIconData* data)>;
extern TShellNotifyIcon ShellNotifyIcon;
BOOL DefaultShellNotifyIcon(DWORD message, TrayIconData* data);

inline constexpr UINT TrayCallbackMessage = WM_USER + 1;  // from the shell
inline constexpr UINT TipRefreshMessage = WM_USER + 2;    // to itself

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* owner);
  ~TTrayIcon() override;

  bool Active() const { return active_; }
  void SetActive(bool active);
  // The component's own icon object; changing its picture in place reaches the shell
  // only with the next add or modify.
  TIcon* Icon() { return &icon_; }
  void SetIcon(TIcon* icon);
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(const std::string& tip);  // at most 62 characters are kept

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnRightClick;
  TPopupMenu* PopupMenu = nullptr;  // not owned

  // The hidden window that the shell's notifications reach.
  HWND MessageWindow() const { return window_.get(); }

 private:
  void FillIconData();
  bool AddIcon();
  bool ModifyIcon();
  bool DeleteIcon();
  LRESULT HandleTrayMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void PopupAtCursor();

  TrayIconData data_{};
  TIcon icon_;
  std::string toolTip_;
  THiddenWindow window_;
  bool active_ = false;
};
