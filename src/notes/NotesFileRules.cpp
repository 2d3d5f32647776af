#include "NotesFileRules.h"

#include <utility>

#include "SysUtils.h"
#include "WholeFile.h"

using namespace wholefile;

namespace {

// The memo shows that the user waits for the scope's step, also when it fails.
class BusyMemo {
 public:
  explicit BusyMemo(NotesMemo& memo) : memo_(memo) { memo_.Busy(true); }
  ~BusyMemo() { memo_.Busy(false); }
  BusyMemo(const BusyMemo&) = delete;
  BusyMemo& operator=(const BusyMemo&) = delete;

 private:
  NotesMemo& memo_;
};

}  // namespace

TNotesFileRules::TNotesFileRules(NotesMemo& memo, FileSystem& files, std::string fileName)
    : memo_(memo), files_(files), fileName_(std::move(fileName)), journal_(fileName_, files) {}

bool TNotesFileRules::Exists() const {
  Entry entry;
  return files_.Find(fileName_, entry) == FileSystem::Lookup::Found && !entry.directory;
}

bool TNotesFileRules::MayExist() const {
  Entry entry;
  switch (files_.Find(fileName_, entry)) {
    case FileSystem::Lookup::Found:
      return !entry.directory;
    case FileSystem::Lookup::Missing:
      return false;
    case FileSystem::Lookup::Failed:
      break;
  }
  return true;
}

void TNotesFileRules::Load() {
  if (recovered_ && FileStamp() == recoveredOver_) return;  // the memo's notes are newer
  const auto file = files_.Open(fileName_, FileSystem::Access::Read);
  if (!file) throw EFOpenError("Cannot open file " + fileName_);

  BusyMemo busy(memo_);
  std::string text;
  try {
    text = ReadWhole(*file);
  } catch (const EInvalidOperation&) {
    keepBackup_ = true;  // the memo cannot hold this file
    throw;
  }
  AdjustLineBreaksInPlace(text, memo_.LeadBytes());

  if (memo_.TextLength() == text.size() && memo_.Text() == text) {
    memoHoldsNotes_ = true;
    return;
  }
  if (!memo_.ReplaceText(text)) {
    keepBackup_ = true;
    throw EInvalidOperation(kTextTooLong);
  }
  memoHoldsNotes_ = true;
  replacedByUser_ = false;
  recovered_ = false;
  if (text.find('\0') != std::string::npos) keepBackup_ = true;
  memo_.Changed();
}

void TNotesFileRules::Save() {
  // A file that cannot be looked at counts as there: its bytes are kept all the same.
  if (!memoHoldsNotes_ && MayExist()) {
    // Nothing the user wrote is in the memo: the file stays as it is.
    if (!replacedByUser_ && !memo_.Modified()) return;
    keepBackup_ = true;
  }
  CheckCanReplace();
  if (sweepDue_ || journal_.LeftTemporary()) {
    journal_.TemporariesSwept();
    sweepDue_ = RemoveStaleTemporaries(files_, fileName_);
  }

  BusyMemo busy(memo_);
  try {
    WriteAndReplace();
  } catch (...) {
    sweepDue_ = true;  // in case a temporary of this save could not be removed
    throw;
  }
  keepBackup_ = false;
  memoHoldsNotes_ = true;
  recovered_ = false;
  journal_.Remove();
  if (OnSaved) OnSaved();
}

void TNotesFileRules::WriteAndReplace() {
  TemporaryFile fresh(files_, fileName_);
  WriteWhole(files_, fresh.Name(), memo_.Text(), fileName_);
  if (keepBackup_ && MayExist())
    ReplaceKeepingBackup(fresh.Name());
  else if (!files_.MoveReplacing(fresh.Name(), fileName_))
    throw CannotCreate(fileName_);
  fresh.Keep();
}

bool TNotesFileRules::RecoverJournal() {
  std::string journal;
  if (!journal_.Read(journal)) return false;
  const Stamp stamp = FileStamp();
  std::string file;
  if (ReadFileAsIs(file)) {
    // Line breaks count as the load would give them.
    if (file != journal) AdjustLineBreaksInPlace(file, memo_.LeadBytes());
    if (file == journal) {
      journal_.Remove();  // the file holds these notes already
      return false;
    }
  }
  BusyMemo busy(memo_);
  if (!memo_.ReplaceText(journal)) return false;
  memo_.SetModified(true);
  memoHoldsNotes_ = true;
  replacedByUser_ = false;
  keepBackup_ = true;
  recovered_ = true;
  recoveredOver_ = stamp;
  memo_.Changed();
  return true;
}

// The notes file's bytes as they are on the disk ("" when there is none); false when
// it cannot be read.
bool TNotesFileRules::ReadFileAsIs(std::string& bytes) const {
  Entry entry;
  if (files_.Find(fileName_, entry) == FileSystem::Lookup::Missing) {
    bytes.clear();
    return true;
  }
  return ReadIfReadable(files_, fileName_, bytes);
}

TNotesFileRules::Stamp TNotesFileRules::FileStamp() const {
  Entry entry;
  if (files_.Find(fileName_, entry) != FileSystem::Lookup::Found) return {};
  return {true, entry.size, entry.lastWrite};
}

// The save fails, as creating the file would, while the notes file is read-only, held
// open by another program, or a directory; then nothing is written.
void TNotesFileRules::CheckCanReplace() const {
  Entry entry;
  if (files_.Find(fileName_, entry) != FileSystem::Lookup::Found) return;
  // Checked by attribute too: an administrator's open ignores the read-only mark.
  if (entry.readOnly || entry.directory) throw CannotCreate(fileName_);
  if (!files_.Open(fileName_, FileSystem::Access::ReadWrite)) throw CannotCreate(fileName_);
}

// Puts the new text in place of the notes file after keeping the file's bytes as the
// backup, whole or not at all: the file gets a second name, which takes the backup's
// name in one step, so that no byte is copied even for a file of gigabytes, and the
// notes file exists at every moment. Where the volume has no second names, the
// platform's replace moves the file to the backup name instead. When the backup
// cannot be made, the notes file and the previous backup stay as they were, with one
// exception: a platform replace that fails half-way has already moved the notes file
// over the previous backup; the notes then go back under their own name.
void TNotesFileRules::ReplaceKeepingBackup(const std::string& fresh) const {
  // A read-only backup stays, as Windows keeps it (Wine's move would replace it).
  Entry backup;
  if (files_.Find(BackupName(), backup) == FileSystem::Lookup::Found &&
      (backup.readOnly || backup.directory))
    throw CannotCreate(BackupName());
  TemporaryFile link(files_, BackupName());
  // A leftover of a process that had this id is in the way only now and then: it is
  // removed when the link fails, as looking for it first costs every save.
  bool linked = files_.Link(link.Name(), fileName_);
  if (!linked && files_.Remove(link.Name())) linked = files_.Link(link.Name(), fileName_);
  if (linked) {
    if (!files_.MoveReplacing(link.Name(), BackupName())) throw CannotCreate(BackupName());
    link.Keep();
    if (!files_.MoveReplacing(fresh, fileName_)) throw CannotCreate(fileName_);
    return;
  }
  link.Keep();  // nothing of that name is ours to remove
  const FileSystem::Replaced replaced = files_.ReplaceKeeping(fileName_, fresh, BackupName());
  if (replaced == FileSystem::Replaced::Yes) return;
  // The file was moved to the backup name but the new text not to the file's: the
  // old notes go back under their own name.
  if (!Exists()) files_.Move(BackupName(), fileName_);
  throw CannotCreate(replaced == FileSystem::Replaced::TargetKept ? fileName_ : BackupName());
}
