// The notification-area icon: one entry in the tray, the shell's mouse notifications
// for it turned into events.
#pragma once

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <functional>
#include <string>

#include "Graphics.h"
#include "Menus.h"
#include "WinCore.h"

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = WORD;  // scShift, scCtrl, scAlt bits
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

// The notification record in its full wide layout (Windows Vista and later), which the
// shell's keyboard protocol (version 4) needs.
using TrayIconData = NOTIFYICONDATAW;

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
  // Whether the shell took the entry, and speaks the keyboard protocol for it.
  bool InTray() const { return inTray_; }
  bool KeyboardProtocol() const { return version4_; }

  // A refused add (a shell not ready yet at sign-in) is tried again every `interval`
  // milliseconds, `attempts` times at most; a new taskbar starts the attempts again.
  struct AddRetry {
    UINT interval = 1000;
    int attempts = 120;
  };
  void SetAddRetry(AddRetry retry) { retry_ = retry; }

 private:
  void FillIconData();
  bool AddIcon();
  bool ModifyIcon();
  bool DeleteIcon();
  void RetryAdd();
  LRESULT HandleTrayMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleNotification(UINT event, WPARAM wParam);
  void PopupAtCursor();
  void PopupAt(POINT at);

  TrayIconData data_{};
  TIcon icon_;
  std::string toolTip_;
  THiddenWindow window_;
  bool active_ = false;
  bool inTray_ = false;
  bool version4_ = false;
  bool releaseSeen_ = false;  // a left release that the next NIN_SELECT belongs to
  AddRetry retry_;
  int attemptsLeft_ = 0;
};
