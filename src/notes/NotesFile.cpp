#include "NotesFile.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "WinFileSystem.h"

namespace {

class WinCodePage : public notestext::CodePage {
 public:
  WinCodePage() {
    CPINFO info{};
    if (GetCPInfo(CP_ACP, &info)) maxBytes_ = info.MaxCharSize;
  }

  std::size_t MaxBytesPerUnit() override { return maxBytes_; }
  bool RoundTrips() override { return maxBytes_ == 1; }

  bool ToText(std::string_view bytes, std::u16string& text) override {
    text.resize(bytes.size());  // never more units than bytes
    if (bytes.empty()) return true;
    bool exact = true;
    int length = Convert(bytes, text, MB_ERR_INVALID_CHARS);
    if (length == 0) {
      exact = false;
      length = Convert(bytes, text, 0);
    }
    text.resize(static_cast<std::size_t>(length));
    return exact;
  }

  bool ToBytes(std::u16string_view text, char* out, std::size_t& count) override {
    count = 0;
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(text.data()),
        static_cast<int>(text.size()), out, static_cast<int>(text.size() * maxBytes_), nullptr,
        &usedDefault);
    if (length <= 0 || usedDefault) return false;
    count = static_cast<std::size_t>(length);
    return true;
  }

 private:
  static int Convert(std::string_view bytes, std::u16string& text, DWORD flags) {
    return MultiByteToWideChar(CP_ACP, flags, bytes.data(), static_cast<int>(bytes.size()),
                               reinterpret_cast<wchar_t*>(text.data()),
                               static_cast<int>(text.size()));
  }

  std::size_t maxBytes_ = 2;
};

}  // namespace

notestext::CodePage& AnsiCodePage() {
  static WinCodePage page;
  return page;
}

std::size_t TNotesMemo::TextLength() {
  return static_cast<std::size_t>(SendMessageW(memo_.Handle(), WM_GETTEXTLENGTH, 0, 0));
}

// A wide memo lends its own buffer (no copy of large notes); another gets the text
// converted by the control.
void TNotesMemo::ReadText(const std::function<void(std::u16string_view)>& read) {
  const HWND window = memo_.Handle();
  const std::size_t length = TextLength();
  if (IsWindowUnicode(window)) {
    const auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(window, EM_GETHANDLE, 0, 0));
    if (const void* text = buffer ? LocalLock(buffer) : nullptr) {
      struct Unlock {
        HLOCAL buffer;
        ~Unlock() { LocalUnlock(buffer); }
      } unlock{buffer};
      const std::size_t room = LocalSize(buffer) / sizeof(char16_t);
      read(std::u16string_view(static_cast<const char16_t*>(text), std::min(length, room)));
      return;
    }
  }
  std::u16string text(length + 1, u'\0');
  const auto copied = static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  text.resize(std::min(copied, length));
  read(text);
}

void TNotesMemo::Busy(bool busy) {
  if (busy && busy_++ == 0) wait_.emplace();
  if (!busy && --busy_ == 0) wait_.reset();
}

notestext::CodePage& TNotesMemo::FileCodePage() { return AnsiCodePage(); }

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : TNotesMemo(memo), TNotesFileRules(*this, wholefile::PlatformFiles(), std::move(fileName)) {}
