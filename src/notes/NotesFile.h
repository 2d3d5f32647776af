// The notes file "scrivlo.svl" in the current directory: the memo's whole text, byte
// for byte, CR LF between lines.
#pragma once

#include <string>

#include "StdCtrls.h"

class TNotesFile {
 public:
  static constexpr const char* kFileName = "scrivlo.svl";

  explicit TNotesFile(TMemo& memo, std::string fileName = kFileName);

  // True when an entry of that name exists and is not a directory.
  bool Exists() const;

  // File into memo, unless the memo holds that text already (then nothing about the
  // memo changes). Lone CR and LF become CR LF. Raises "Cannot open file <name>",
  // "Stream read error" or "Text exceeds memo capacity".
  void Load();

  // Memo into file, in one step: the previous file stays whole whatever fails. A
  // memo that does not hold the file's text yet (nothing was loaded this run) loads
  // the file first. Raises "Cannot create file <name>" or "Stream write error".
  void Save();

  // The memo was given a whole text of the user's choice (a confirmed Clear): the
  // next save may write it although nothing was loaded.
  void MemoTextReplacedByUser() { memoHoldsNotes_ = true; }

  const std::string& FileName() const { return fileName_; }
  std::string BackupName() const { return fileName_ + ".bak"; }

 private:
  void WriteReplacing(const std::string& text);

  TMemo& memo_;
  std::string fileName_;
  bool memoHoldsNotes_ = false;
  // The last load left part of the file out of the memo: keep the file as a backup
  // before a save replaces it.
  bool keepBackup_ = false;
};
