// Fixtures of the tray tests: a recorder in place of the shell's notification-icon
// call, and an answerer for the popup menus of this thread.
#pragma once

#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TrayIcon.h"
#include "WinTestSupport.h"

struct ShellCall {
  DWORD message;
  TrayIconData data;  // a copy of the whole record as it was handed over
  BOOL result;
  std::string Tip() const {  // the tips of the tests are ASCII
    std::string tip;
    for (std::size_t i = 0; i < std::size(data.szTip) && data.szTip[i]; ++i)
      tip += static_cast<char>(data.szTip[i]);
    return tip;
  }
};

// The picture that the tray gets from an icon object: its frame at the small-icon size.
inline HICON TrayPicture(const TIcon& icon) {
  return icon.SizedHandle(GetSystemMetrics(SM_CXSMICON));
}

// While it lives, every shell call is kept: adds, changes and deletes in `calls`, the
// choices of protocol in `versions`. It answers with `answer` (the first `refuseAdds`
// adds with FALSE, the protocol with `versionAnswer`), or, when made with `forward`,
// passes the call on to the real shell and keeps its answer.
class ShellRecorder {
 public:
  explicit ShellRecorder(bool forward = false) {
    ShellNotifyIcon = [this, forward](DWORD message, TrayIconData* data) {
      const TrayIconData before = *data;
      BOOL result = message == NIM_SETVERSION ? versionAnswer : answer;
      if (message == NIM_ADD && refuseAdds > 0) {
        --refuseAdds;
        result = FALSE;
        entry = addKeepsEntry;
      } else if (forward) {
        result = DefaultShellNotifyIcon(message, data);
      } else if (keepsEntry) {
        // A shell that holds at most one entry: a change needs it, an add refuses a second.
        const bool had = entry;
        if (message == NIM_ADD) entry = true;
        if (message == NIM_DELETE) entry = false;
        result = (message == NIM_ADD ? !had : had) ? answer : FALSE;
      }
      (message == NIM_SETVERSION ? versions : calls).push_back({message, before, result});
      return result;
    };
  }
  ~ShellRecorder() { ShellNotifyIcon = DefaultShellNotifyIcon; }
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;

  std::vector<DWORD> Messages() const {
    std::vector<DWORD> messages;
    for (const ShellCall& call : calls) messages.push_back(call.message);
    return messages;
  }

  std::vector<ShellCall> calls;
  std::vector<ShellCall> versions;
  BOOL answer = TRUE;
  BOOL versionAnswer = TRUE;
  int refuseAdds = 0;
  bool keepsEntry = false;     // answers changes by whether it holds the entry
  bool addKeepsEntry = false;  // a refused add that the shell took all the same (timed out)
  bool entry = false;
};

// Every record carries the entry's identity (the message window, icon 0), all three
// parts with the standard tip shown, the callback message, and the picture and tip given.
inline void ExpectRecord(const ShellCall& call, HWND window, HICON picture,
                         const std::string& tip) {
  EXPECT_EQ(call.data.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(call.data.hWnd, window);
  EXPECT_EQ(call.data.uID, 0u);
  EXPECT_EQ(call.data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
  EXPECT_EQ(call.data.uCallbackMessage, 1025u);
  EXPECT_EQ(call.data.hIcon, picture);
  EXPECT_EQ(call.Tip(), tip);
}

// Puts the mouse cursor at a screen point. Under Wine, GetCursorPos reports the
// display's pointer once the last move is 100 ms old, and the display may follow a
// move a little later: wait until the display reports the new point.
inline bool MoveCursor(int x, int y) {
  if (!SetCursorPos(x, y)) return false;
  const DWORD moved = GetTickCount();
  return PumpUntil([&] {
    POINT at{};
    return GetCursorPos(&at) && at.x == x && at.y == y && GetTickCount() - moved > 150;
  });
}

// While it lives, answers the popup menu of this thread from a thread timer (so it
// works inside the menu's own loop): when a menu window ("#32768") shows, OnOpen runs,
// the window's screen rectangle and item count are kept, and the menu gets the access
// key `key` of an item, or Esc when `key` is 0.
class PopupMenuAnswerer {
 public:
  explicit PopupMenuAnswerer(char key) : key_(key) {
    active_ = this;
    timer_ = StartTimer(nullptr, 0, 20, &PopupMenuAnswerer::Tick);
  }
  ~PopupMenuAnswerer() {
    timer_.reset();
    active_ = nullptr;
  }
  PopupMenuAnswerer(const PopupMenuAnswerer&) = delete;
  PopupMenuAnswerer& operator=(const PopupMenuAnswerer&) = delete;

  int Opened() const { return opened_; }
  const RECT& Rect() const { return rect_; }
  int ItemCount() const { return itemCount_; }
  std::function<void()> OnOpen;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    PopupMenuAnswerer* self = active_;
    if (!self) return;
    self->seen_ = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &PopupMenuAnswerer::Visit, 0);
    if (!self->seen_) {
      self->answered_ = nullptr;  // that menu has closed
    } else if (self->seen_ == self->answered_ && GetTickCount() - self->answeredAt_ > 3000) {
      EndMenu();  // it did not take the key: the test goes on and fails on what it sees
    }
  }
  static BOOL CALLBACK Visit(HWND window, LPARAM) {
    PopupMenuAnswerer* self = active_;
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32768") != 0 || !IsWindowVisible(window)) return TRUE;
    self->seen_ = window;
    if (window == self->answered_) return FALSE;
    self->answered_ = window;
    self->answeredAt_ = GetTickCount();
    ++self->opened_;
    GetWindowRect(window, &self->rect_);
    self->itemCount_ =
        GetMenuItemCount(reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0)));
    if (self->OnOpen) self->OnOpen();
    if (self->key_)
      PostMessageA(window, WM_CHAR, static_cast<WPARAM>(self->key_), 0);
    else
      PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    return FALSE;
  }

  static inline PopupMenuAnswerer* active_ = nullptr;
  char key_;
  UniqueTimer timer_;
  HWND seen_ = nullptr;
  HWND answered_ = nullptr;
  DWORD answeredAt_ = 0;
  int opened_ = 0;
  RECT rect_{};
  int itemCount_ = -1;
};
