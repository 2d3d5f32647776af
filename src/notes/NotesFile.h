// The notes file "scrivlo.svl" in the current directory, shown in a memo of the
// program: the rules of the notes file over the platform's files.
#pragma once

#include <optional>
#include <string>

#include "Cursors.h"
#include "NotesFileRules.h"
#include "StdCtrls.h"

// The memo as the notes file sees it.
class TNotesMemo : public NotesMemo {
 public:
  explicit TNotesMemo(TMemo& memo) : memo_(memo) {}

  // The file's text is in the ANSI code page; the memo's is wide.
  std::size_t TextLength() override;
  std::string Text() override;
  bool ReplaceText(const std::string& text) override;
  bool Modified() override { return memo_.Modified(); }
  void SetModified(bool modified) override { memo_.SetModified(modified); }
  void Changed() override { memo_.Change(); }
  void Busy(bool busy) override;
  const LeadByteSet& LeadBytes() override;

 private:
  TMemo& memo_;
  int busy_ = 0;
  std::optional<TWaitCursor> wait_;
};

// The memo's text as the notes file and its journal hold it.
std::string MemoFileText(TMemo& memo);

class TNotesFile : private TNotesMemo, public TNotesFileRules {
 public:
  explicit TNotesFile(TMemo& memo, std::string fileName = kFileName);
};
