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
    : memo_(memo),
      files_(files),
      fileName_(std::move(fileName)),
      target_(fileName_),
      journal_(fileName_, files) {}

bool TNotesFileRules::Exists() const {
  Entry entry;
  return files_.Find(fileName_, entry) == FileSystem::Lookup::Found && !entry.directory;
}

bool TNotesFileRules::MayExist() const {
  Entry entry;
  switch (files_.Find(target_, entry)) {
    case FileSystem::Lookup::Found:
      return !entry.directory;
    case FileSystem::Lookup::Missing:
      return false;
    case FileSystem::Lookup::Failed:
      break;
  }
  return true;
}

bool TNotesFileRules::MemoHolds(const std::u16string& text) {
  if (memo_.TextLength() != text.size()) return false;
  bool same = false;
  memo_.ReadText([&](std::u16string_view shown) { same = shown == text; });
  return same;
}

void TNotesFileRules::Load() {
  const Stamp before = FileStamp();
  if (recovered_ && before == recoveredOver_) return;  // the memo's notes are newer
  const auto file = files_.Open(fileName_, FileSystem::Access::Read);
  if (!file) throw EFOpenError("Cannot open file " + fileName_);

  BusyMemo busy(memo_);
  notestext::Decoded decoded;
  {
    std::string bytes;
    try {
      bytes = ReadWhole(*file);
    } catch (const EInvalidOperation&) {
      keepBackup_ = true;  // the memo cannot hold this file
      throw;
    }
    decoded = notestext::Decode(bytes, memo_.FileCodePage());
  }
  notestext::AdjustLineBreaksInPlace(decoded.text);
  known_ = before;
  encoding_ = decoded.encoding;
  // Bytes that are no text of the file's encoding show as U+FFFD: the file's own
  // bytes are kept before they are replaced.
  if (!decoded.exact) keepBackup_ = true;

  if (MemoHolds(decoded.text)) {
    memoHoldsNotes_ = true;
    return;
  }
  if (!memo_.ReplaceText(decoded.text)) {
    keepBackup_ = true;
    throw EInvalidOperation(kTextTooLong);
  }
  memoHoldsNotes_ = true;
  replacedByUser_ = false;
  recovered_ = false;
  savedUnchanged_ = false;
  // The memo took the text up to a zero character, or not all of its characters.
  if (!MemoHolds(decoded.text)) keepBackup_ = true;
  memo_.Changed();
}

void TNotesFileRules::Save() {
  const Stamp now = FileStamp();
  bool changedElsewhere = false;
  // A file that cannot be looked at counts as there: its bytes are kept all the same.
  if (!memoHoldsNotes_ && MayExist()) {
    // Nothing the user wrote is in the memo: the file stays as it is.
    if (!replacedByUser_ && !memo_.Modified()) return;
    keepBackup_ = true;
  } else if (memoHoldsNotes_ && known_.exists && now.exists && now != known_) {
    // Another program wrote the file since this one read or wrote it.
    keepBackup_ = changedElsewhere = true;
  }
  CheckCanReplace();
  if (sweepDue_ || journal_.LeftTemporary()) {
    journal_.TemporariesSwept();
    bool left = RemoveStaleTemporaries(files_, target_);
    if (target_ != fileName_) left = RemoveStaleTemporaries(files_, fileName_) || left;
    sweepDue_ = left;
  }

  BusyMemo busy(memo_);
  notestext::Encoding written = encoding_;
  bool whole = true;
  try {
    memo_.ReadText([&](std::u16string_view text) { WriteAndReplace(text, written, whole); });
  } catch (...) {
    sweepDue_ = true;  // in case a temporary of this save could not be removed
    throw;
  }
  encoding_ = written;
  keepBackup_ = false;
  memoHoldsNotes_ = true;
  recovered_ = false;
  savedUnchanged_ = true;
  known_ = FileStamp();
  notice_.clear();
  // Short, so that the status bar's last panel shows them whole at the window's size.
  if (changedElsewhere) notice_ += "; changed file kept as .bak";
  if (!whole) notice_ += "; a bad character became U+FFFD";
  if (!journal_.Remove()) notice_ += "; journal not removed";
  if (OnSaved) OnSaved();
}

// The text into a file made anew, in the notes' encoding; notes that turn out not to fit
// the code page are written again from the start in UTF-8 with the mark.
void TNotesFileRules::WriteNotes(const std::string& name, std::u16string_view text,
                                 notestext::Encoding& encoding, bool& whole) {
  for (;;) {
    const auto file = files_.Open(name, FileSystem::Access::Create);
    if (!file) throw CannotCreate(fileName_);
    notestext::Encoder encoder(text, encoding, memo_.FileCodePage());
    std::string_view piece;
    bool fits = true;
    while ((fits = encoder.Next(piece)) && !piece.empty())
      if (!file->Write(piece.data(), piece.size())) throw EWriteError("Stream write error");
    if (!fits) {
      encoding = notestext::Encoding::Utf8Marked;
      continue;
    }
    if (!file->Flush() || !file->Close()) throw EWriteError("Stream write error");
    whole = encoder.Whole();
    return;
  }
}

void TNotesFileRules::WriteAndReplace(std::u16string_view text, notestext::Encoding& encoding,
                                      bool& whole) {
  TemporaryFile fresh(files_, target_);
  WriteNotes(fresh.Name(), text, encoding, whole);
  if (keepBackup_ && MayExist())
    ReplaceKeepingBackup(fresh.Name());
  else if (!files_.MoveReplacing(fresh.Name(), target_))
    throw CannotCreate(fileName_);
  fresh.Keep();
}

bool TNotesFileRules::WriteJournal() {
  notestext::Encoded encoded;
  memo_.ReadText([&](std::u16string_view text) {
    encoded = notestext::Encode(text, encoding_, memo_.FileCodePage());
  });
  return journal_.Write(encoded.bytes.View());
}

bool TNotesFileRules::RecoverJournal() {
  std::string bytes;
  if (!journal_.Read(bytes)) return false;
  const Stamp stamp = FileStamp();
  // A journal that is not newer than the file holds nothing the file lacks: a save
  // wrote the file after it and could not remove it (read-only, or the program was
  // ended between the two).
  Entry written;
  if (stamp.exists && files_.Find(journal_.Name(), written) == FileSystem::Lookup::Found &&
      written.lastWrite <= stamp.lastWrite)
    return false;
  notestext::Decoded journal = notestext::Decode(bytes, memo_.FileCodePage());
  std::string file;
  if (ReadFileAsIs(file)) {
    notestext::Decoded notes = notestext::Decode(file, memo_.FileCodePage());
    // Line breaks count as the load would give them.
    notestext::AdjustLineBreaksInPlace(notes.text);
    if (notes.text == journal.text) {
      journal_.Remove();  // the file holds these notes already
      return false;
    }
    if (stamp.exists) journal.encoding = notes.encoding;
  }
  BusyMemo busy(memo_);
  if (!memo_.ReplaceText(journal.text)) return false;
  memo_.SetModified(true);
  memoHoldsNotes_ = true;
  replacedByUser_ = false;
  keepBackup_ = true;
  recovered_ = true;
  recoveredOver_ = known_ = stamp;
  encoding_ = journal.encoding;
  savedUnchanged_ = false;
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

TNotesFileRules::Stamp TNotesFileRules::FileStamp() {
  Entry entry;
  std::string target;
  if (files_.Identify(fileName_, entry, target) != FileSystem::Lookup::Found || entry.directory) {
    target_ = fileName_;
    return {};
  }
  target_ = target;
  return {true, entry.size, entry.lastWrite, entry.volume, entry.fileId};
}

// The save fails, as creating the file would, while the notes file is read-only, held
// open by another program, or a directory; then nothing is written.
void TNotesFileRules::CheckCanReplace() const {
  Entry entry;
  if (files_.Find(target_, entry) != FileSystem::Lookup::Found) return;
  // Checked by attribute too: an administrator's open ignores the read-only mark.
  if (entry.readOnly || entry.directory) throw CannotCreate(fileName_);
  if (!files_.Open(target_, FileSystem::Access::ReadWrite)) throw CannotCreate(fileName_);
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
  bool linked = files_.Link(link.Name(), target_);
  if (!linked && files_.Remove(link.Name())) linked = files_.Link(link.Name(), target_);
  if (linked) {
    if (!files_.MoveReplacing(link.Name(), BackupName())) throw CannotCreate(BackupName());
    link.Keep();
    if (!files_.MoveReplacing(fresh, target_)) throw CannotCreate(fileName_);
    return;
  }
  link.Keep();  // nothing of that name is ours to remove
  const FileSystem::Replaced replaced = files_.ReplaceKeeping(target_, fresh, BackupName());
  if (replaced == FileSystem::Replaced::Yes) return;
  // The file was moved to the backup name but the new text not to the file's: the
  // old notes go back under their own name.
  Entry entry;
  if (files_.Find(target_, entry) != FileSystem::Lookup::Found || entry.directory)
    files_.Move(BackupName(), target_);
  throw CannotCreate(replaced == FileSystem::Replaced::TargetKept ? fileName_ : BackupName());
}
