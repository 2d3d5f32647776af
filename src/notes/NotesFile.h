// The notes file "scrivlo.svl" in the current directory: the memo's whole text, byte
// for byte, CR LF between lines.
#pragma once

#include <functional>
#include <string>

#include "Journal.h"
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

  // Memo into file, in one step: the previous file stays whole whatever fails. A save
  // never loads the file. While the memo has never held the file's text, an
  // unchanged memo is not written at all, and a changed one is written only after
  // the file's bytes were kept as the backup; so is the file after a load that the
  // memo took only in part. Temporary files that earlier saves in this directory
  // left behind are removed once their process has gone. A save that succeeded
  // removes the journal. Raises "Cannot create file <name>" or "Stream write error".
  void Save();
  // Runs after each save that succeeded.
  std::function<void()> OnSaved;

  // A journal that the last run left and that holds other notes than the file
  // becomes the memo's text, modified, with an empty undo step; until it is saved
  // (keeping the file as the backup first) loads of the unchanged file leave it in
  // the memo. A journal equal to the file is removed; one that cannot be read stays.
  // True when the memo took the journal.
  bool RecoverJournal();
  // The user changed the memo's text since it was last given a whole text by a load.
  bool ChangedByUser() { return replacedByUser_ || memo_.Modified(); }
  const TJournal& Journal() const { return journal_; }

  // The memo was given a whole text of the user's choice (a confirmed Clear): it
  // counts as changed although the control's modified flag is clear.
  void MemoTextReplacedByUser() {
    replacedByUser_ = true;
    recovered_ = false;
  }

  const std::string& FileName() const { return fileName_; }
  std::string BackupName() const { return fileName_ + ".bak"; }

 private:
  void CheckCanReplace() const;
  void ReplaceKeepingBackup(const std::string& fresh) const;
  bool ReadFileAsIs(std::string& bytes) const;

  // What identifies one state of the notes file without reading it.
  struct Stamp {
    bool exists = false;
    unsigned long long size = 0;
    unsigned long long lastWrite = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp FileStamp() const;

  TMemo& memo_;
  std::string fileName_;
  // The memo was given the file's text (or the file the memo's) at least once.
  bool memoHoldsNotes_ = false;
  bool replacedByUser_ = false;
  // Bytes of the file are not in the memo: keep the file as the backup before a save
  // replaces it.
  bool keepBackup_ = false;
  TJournal journal_;
  // The memo holds a recovered journal, not yet saved, over the file in this state.
  bool recovered_ = false;
  Stamp recoveredOver_;
};
