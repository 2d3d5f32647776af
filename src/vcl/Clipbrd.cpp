#include "Clipbrd.h"

#include <cstring>

#include "Forms.h"
#include "GlobalMemory.h"

// The clipboard open for as long as this object lives.
class TClipboard::Opening {
 public:
  explicit Opening(HWND owner) {
    if (!OpenClipboard(owner)) throw EClipboardException("Cannot open clipboard");
  }
  ~Opening() { CloseClipboard(); }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;
};

TClipboard::~TClipboard() {
  if (window_) DeallocateHWnd(window_);
}

// The clipboard keeps a window of ours as the owner of what we put on it.
HWND TClipboard::OwnerWindow() {
  if (!window_)
    window_ = AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) {
      return DefWindowProcA(window_, message, wParam, lParam);
    });
  return window_;
}

std::string TClipboard::AsText() {
  Opening open(OwnerWindow());
  const HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return "";
  const TGlobalLock text(data);
  // The text ends at its NUL, or at the end of the memory that holds it.
  const char* bytes = static_cast<const char*>(text.Data());
  return std::string(bytes, strnlen(bytes, text.Size()));
}

void TClipboard::SetAsText(const std::string& text) {
  Opening open(OwnerWindow());
  EmptyClipboard();
  TGlobalMemory memory(text.size() + 1);
  {
    const TGlobalLock bytes(memory.Get());
    std::memcpy(bytes.Data(), text.c_str(), text.size() + 1);
  }
  if (!SetClipboardData(CF_TEXT, memory.Get()))
    throw EClipboardException("Cannot set clipboard data");
  memory.Release();  // the clipboard's now
}

void TClipboard::Clear() {
  Opening open(OwnerWindow());
  EmptyClipboard();
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
