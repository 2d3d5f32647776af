#include "NotesFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "WinFileSystem.h"

namespace {

// A single-byte page is written through the system's own table of its 256
// characters, read once: each character of the text is one of them, or the notes do
// not fit the page (so that neither a best fit nor a default character is ever taken
// for a character of the page); one pass over the text, as quick as the save needs. A
// double-byte page asks the system's conversion to refuse both.
class WinCodePage : public notestext::CodePage {
 public:
  WinCodePage() {
    CPINFO info{};
    if (GetCPInfo(CP_ACP, &info)) maxBytes_ = info.MaxCharSize;
    if (maxBytes_ != 1) return;
    bytes_.assign(0x10000, kNoByte);
    for (int byte = 255; byte >= 0; --byte) {
      const char in = static_cast<char>(byte);
      wchar_t out = 0;
      if (MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1) == 1)
        bytes_[static_cast<std::uint16_t>(out)] = static_cast<std::uint16_t>(byte);
    }
    for (std::uint16_t c = 0; c < 0x80; ++c) asciiAsIs_ = asciiAsIs_ && bytes_[c] == c;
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
    if (maxBytes_ == 1) return SingleBytes(text, out, count);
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

  bool SingleBytes(std::u16string_view text, char* out, std::size_t& count) const {
    const char16_t* units = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Eight ASCII units at once, where the page has ASCII as it is (in 32-bit words:
    // the program runs on 32-bit processors).
    while (asciiAsIs_ && i + 8 <= n) {
      std::uint32_t pairs[4];
      std::memcpy(pairs, units + i, sizeof pairs);
      if (((pairs[0] | pairs[1] | pairs[2] | pairs[3]) & 0xFF80FF80u) != 0) {
        if (!Unit(units[i], out[i])) return false;
        ++i;
        continue;
      }
      const std::uint32_t bytes[2] = {Packed(pairs[0], pairs[1]), Packed(pairs[2], pairs[3])};
      std::memcpy(out + i, bytes, sizeof bytes);
      i += 8;
    }
    for (; i < n; ++i)
      if (!Unit(units[i], out[i])) return false;
    count = n;
    return true;
  }
  // Two pairs of units below 0x80 (little-endian) as their four bytes.
  static std::uint32_t Packed(std::uint32_t first, std::uint32_t second) {
    return ((first | (first >> 8)) & 0xFFFFu) | (((second | (second >> 8)) & 0xFFFFu) << 16);
  }
  bool Unit(char16_t unit, char& byte) const {
    const std::uint16_t found = bytes_[unit];
    byte = static_cast<char>(found);
    return found != kNoByte;
  }

  static constexpr std::uint16_t kNoByte = 0x100;
  std::size_t maxBytes_ = 2;
  std::vector<std::uint16_t> bytes_;  // a character's byte, or kNoByte
  bool asciiAsIs_ = true;
};

}  // namespace

notestext::CodePage& AnsiCodePage() {
  static WinCodePage page;
  return page;
}

std::size_t TNotesMemo::TextLength() {
  return static_cast<std::size_t>(SendMessageW(memo_.Handle(), WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// The first units of the memo's text, copied by the wide message.
std::u16string Start(HWND window, std::size_t units) {
  std::u16string start(units + 1, u'\0');
  const auto copied = static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, start.size(), reinterpret_cast<LPARAM>(start.data())));
  start.resize(std::min(copied, units));
  return start;
}

}  // namespace

// A wide edit control lends its own buffer, so that large notes are not copied; one
// made as an ANSI window keeps bytes there (even when a wide procedure was put on it
// later), which its first units tell apart. Other texts are copied, converted by the
// control where it holds bytes.
void TNotesMemo::ReadText(const std::function<void(std::u16string_view)>& read) {
  constexpr std::size_t kCompared = 64;
  const HWND window = memo_.Handle();
  const std::size_t length = TextLength();
  // Never asked of an ANSI window: the control would keep a copy of its text in the
  // code page from then on, converted at every change.
  const auto buffer = length > kCompared && IsWindowUnicode(window)
                          ? reinterpret_cast<HLOCAL>(SendMessageW(window, EM_GETHANDLE, 0, 0))
                          : nullptr;
  if (const void* lent = buffer ? LocalLock(buffer) : nullptr) {
    struct Unlock {
      HLOCAL buffer;
      ~Unlock() { LocalUnlock(buffer); }
    } unlock{buffer};
    const std::u16string_view text(static_cast<const char16_t*>(lent), length);
    if (LocalSize(buffer) >= (length + 1) * sizeof(char16_t) &&
        text.substr(0, kCompared) == Start(window, kCompared)) {
      read(text);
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
