// The notes file "scrivlo.svl" in the current directory, shown in a memo of the
// program: the rules of the notes file over the platform's files.
#pragma once

#include <optional>
#include <string>

#include "Cursors.h"
#include "NotesFileRules.h"
#include "StdCtrls.h"

// The memo as the notes file sees it: its text as UTF-16, through the wide messages
// (the control converts for a window that is not a wide one).
class TNotesMemo : public NotesMemo {
 public:
  explicit TNotesMemo(TMemo& memo) : memo_(memo) {}

  std::size_t TextLength() override;
  void ReadText(const std::function<void(std::u16string_view)>& read) override;
  bool ReplaceText(const std::u16string& text) override { return memo_.ReplaceText(text); }
  bool Modified() override { return memo_.Modified(); }
  void SetModified(bool modified) override { memo_.SetModified(modified); }
  void Changed() override { memo_.Change(); }
  void Busy(bool busy) override;
  notestext::CodePage& FileCodePage() override;

 private:
  TMemo& memo_;
  int busy_ = 0;
  std::optional<TWaitCursor> wait_;
};

class TNotesFile : private TNotesMemo, public TNotesFileRules {
 public:
  explicit TNotesFile(TMemo& memo, std::string fileName = kFileName);
};

// The system's ANSI code page through its own conversions: none replaces a character
// silently (no best fit, no default character).
notestext::CodePage& AnsiCodePage();
