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

std::string MemoFileText(TMemo& memo) { return AnsiFromWide(memo.WideText()); }

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : TNotesMemo(memo), TNotesFileRules(*this, wholefile::PlatformFiles(), std::move(fileName)) {}
