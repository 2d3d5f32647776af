// The clipboard as the tests and the probe open it, as another program would: open from
// a successful Open until this goes. (The program's own code never opens it: the memo's
// commands leave that to the edit control.)
#pragma once

#include <windows.h>

class ClipboardOpening {
 public:
  ClipboardOpening() = default;
  ~ClipboardOpening() {
    if (open_) CloseClipboard();
  }
  ClipboardOpening(const ClipboardOpening&) = delete;
  ClipboardOpening& operator=(const ClipboardOpening&) = delete;
  // Opens it for `owner`; false while another window has it open.
  bool Open(HWND owner) {
    if (!open_) open_ = OpenClipboard(owner) != FALSE;
    return open_;
  }

 private:
  bool open_ = false;
};
