// The hourglass while a long step keeps the thread away from its messages (a large
// load or save of the notes, a mail being sent). The cursor shown before comes back
// at the end of the scope, also when the step fails.
#pragma once

#include <windows.h>

class TWaitCursor {
 public:
  TWaitCursor()
      : previous_(::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)))) {}
  ~TWaitCursor() { ::SetCursor(previous_); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  HCURSOR previous_;
};
