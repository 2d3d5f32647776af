#include "NotesFile.h"

#include <utility>

#include "CodePage.h"
#include "WinFileSystem.h"

void TNotesMemo::Busy(bool busy) {
  if (busy && busy_++ == 0) wait_.emplace();
  if (!busy && --busy_ == 0) wait_.reset();
}

const LeadByteSet& TNotesMemo::LeadBytes() { return AnsiLeadBytes(); }

std::size_t TNotesMemo::TextLength() {
  // One byte a character in a single-byte code page; else the bytes are counted.
  if (AnsiLeadBytes().Empty()) return static_cast<std::size_t>(memo_.GetTextLen());
  return Text().size();
}

std::string TNotesMemo::Text() { return MemoFileText(memo_); }

bool TNotesMemo::ReplaceText(const std::string& text) {
  return memo_.ReplaceWideText(WideFromAnsi(text));
}

std::string MemoFileText(TMemo& memo) {
  // Straight from the control's own buffer: no whole copy of the text on the way.
  const auto length = static_cast<std::size_t>(memo.GetTextLen());
  if (const auto buffer = reinterpret_cast<HLOCAL>(memo.Perform(EM_GETHANDLE))) {
    if (const auto* chars = static_cast<const wchar_t*>(LocalLock(buffer))) {
      std::string text = AnsiFromWide(std::wstring_view(chars, length));
      LocalUnlock(buffer);
      return text;
    }
  }
  return AnsiFromWide(memo.WideText());
}

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : TNotesMemo(memo), TNotesFileRules(*this, wholefile::PlatformFiles(), std::move(fileName)) {}
