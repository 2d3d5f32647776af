// The rules of the notes file "scrivlo.svl": the memo's whole text, CR LF between
// lines, in the encoding of NotesText.h; loaded and saved over a file system and a
// memo that the platform side supplies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "FileSystem.h"
#include "Journal.h"
#include "NotesText.h"

// What the notes file needs of the memo that shows the notes.
class NotesMemo {
 public:
  virtual ~NotesMemo() = default;
  virtual std::size_t TextLength() = 0;
  // Runs `read` over the memo's whole text, lent for that call only.
  virtual void ReadText(const std::function<void(std::u16string_view)>& read) = 0;
  // The whole text in place of the memo's, as one new state without undo; false when
  // the memo cannot take it (it is then as it was).
  virtual bool ReplaceText(const std::u16string& text) = 0;
  virtual bool Modified() = 0;
  virtual void SetModified(bool modified) = 0;
  // Tells the memo's listeners that its text changed.
  virtual void Changed() = 0;
  // While true, a long step keeps the user waiting.
  virtual void Busy(bool busy) = 0;
  // The system's ANSI code page, in which the notes are written while they fit it.
  virtual notestext::CodePage& FileCodePage() = 0;
};

class TNotesFileRules {
 public:
  static constexpr const char* kFileName = "scrivlo.svl";

  TNotesFileRules(NotesMemo& memo, wholefile::FileSystem& files, std::string fileName = kFileName);
  TNotesFileRules(const TNotesFileRules&) = delete;
  TNotesFileRules& operator=(const TNotesFileRules&) = delete;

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
  // memo took only in part or not exactly, and a file that another program changed
  // since this one last read or wrote it. A symbolic link is followed: the file it
  // points to is replaced, with its temporaries and backup beside it. Temporary files
  // that earlier saves left behind are removed once their process has gone (looked
  // for at the first save, and again while one stays or after a save failed). A save
  // that succeeded removes the journal. Raises "Cannot create file <name>" or
  // "Stream write error".
  void Save();
  // Runs after each save that succeeded.
  std::function<void()> OnSaved;
  // What the last save that succeeded has to tell beyond that the notes were saved
  // ("" for nothing): a changed file kept as the backup, a character that no file
  // could hold, a journal that could not be removed.
  const std::string& SaveNotice() const { return notice_; }
  // The last save wrote the memo's text, and the user has not changed it since.
  bool SavedUnchanged() const { return savedUnchanged_; }
  // The user changed the memo's text.
  void TextChanged() { savedUnchanged_ = false; }

  // A journal that the last run left, that holds other notes than the file and that
  // was written after the file (typing the file has not got: a journal older than the
  // file is one that a save could not remove) becomes the memo's text, modified, with
  // an empty undo step; until it is saved (keeping the file as the backup first)
  // loads of the unchanged file leave it in the memo. A journal equal to the file is
  // removed; one that cannot be read stays. True when the memo took the journal.
  bool RecoverJournal();
  // The memo's text into the journal, in the encoding the file would get; false when
  // that failed (the previous journal stays).
  bool WriteJournal();
  // The user changed the memo's text since it was last given a whole text by a load.
  bool ChangedByUser() { return replacedByUser_ || memo_.Modified(); }
  const TJournal& Journal() const { return journal_; }

  // The memo was given a whole text of the user's choice (a confirmed Clear): it
  // counts as changed although the control's modified flag is clear.
  void MemoTextReplacedByUser() {
    replacedByUser_ = true;
    recovered_ = false;
    savedUnchanged_ = false;
  }

  const std::string& FileName() const { return fileName_; }
  // Beside the file that the save replaces (a symbolic link's target).
  std::string BackupName() const { return target_ + ".bak"; }
  notestext::Encoding Encoding() const { return encoding_; }

 private:
  // What identifies one state of the notes file without reading it.
  struct Stamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    std::uint32_t volume = 0;
    std::uint64_t fileId = 0;
    bool operator==(const Stamp&) const = default;
  };
  // The file's state now; also finds where a symbolic link of that name points.
  Stamp FileStamp();

  // The notes file may be there: it is, or it cannot be looked at.
  bool MayExist() const;
  void CheckCanReplace() const;
  void WriteNotes(const std::string& name, std::u16string_view text, notestext::Encoding& encoding,
                  bool& whole);
  void WriteAndReplace(std::u16string_view text, notestext::Encoding& encoding, bool& whole);
  void ReplaceKeepingBackup(const std::string& fresh) const;
  bool ReadFileAsIs(std::string& bytes) const;
  bool MemoHolds(const std::u16string& text);

  NotesMemo& memo_;
  wholefile::FileSystem& files_;
  std::string fileName_;
  // The file the save replaces: the notes file, or where its symbolic link points.
  std::string target_;
  // The memo was given the file's text (or the file the memo's) at least once.
  bool memoHoldsNotes_ = false;
  bool replacedByUser_ = false;
  // Bytes of the file are not in the memo: keep the file as the backup before a save
  // replaces it.
  bool keepBackup_ = false;
  // Temporaries of ended saves may lie beside the file.
  bool sweepDue_ = true;
  TJournal journal_;
  // The memo holds a recovered journal, not yet saved, over the file in this state.
  bool recovered_ = false;
  Stamp recoveredOver_;
  // The file as this program last read or wrote it.
  Stamp known_;
  notestext::Encoding encoding_ = notestext::Encoding::Ansi;
  std::string notice_;
  bool savedUnchanged_ = false;
};
