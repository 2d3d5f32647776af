#include "NotesFile.h"

#include <windows.h>

#include <utility>

#include "CodePage.h"
#include "Cursors.h"
#include "LineBreaks.h"
#include "SysUtils.h"
#include "WholeFile.h"

using namespace wholefile;

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : memo_(memo), fileName_(std::move(fileName)), journal_(fileName_) {}

bool TNotesFile::Exists() const {
  const DWORD attributes = GetFileAttributesA(fileName_.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TNotesFile::Load() {
  if (recovered_ && FileStamp() == recoveredOver_) return;  // the memo's notes are newer
  ScopedHandle file(CreateFileA(fileName_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) throw EFOpenError("Cannot open file " + fileName_);

  TWaitCursor wait;
  std::string text;
  try {
    text = ReadWholeFile(file.Get());
  } catch (const EInvalidOperation&) {
    keepBackup_ = true;  // the memo cannot hold this file
    throw;
  }
  AdjustLineBreaksInPlace(text, AnsiLeadBytes());

  if (static_cast<std::size_t>(memo_.GetTextLen()) == text.size() && memo_.Text() == text) {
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
  memo_.Change();
}

void TNotesFile::Save() {
  if (!memoHoldsNotes_ && Exists()) {
    // Nothing the user wrote is in the memo: the file stays as it is.
    if (!replacedByUser_ && !memo_.Modified()) return;
    keepBackup_ = true;
  }
  CheckCanReplace();
  RemoveStaleTemporaries(fileName_);

  TWaitCursor wait;
  TemporaryFile fresh(fileName_);
  // The memo's text: its length as the control reports it, then the text itself.
  WriteWhole(fresh.Name(), memo_.Text(), fileName_);
  if (keepBackup_ && Exists())
    ReplaceKeepingBackup(fresh.Name());
  else if (!MoveReplacing(fresh.Name(), fileName_))
    throw CannotCreate(fileName_);
  fresh.Keep();
  keepBackup_ = false;
  memoHoldsNotes_ = true;
  recovered_ = false;
  journal_.Remove();
  if (OnSaved) OnSaved();
}

bool TNotesFile::RecoverJournal() {
  std::string journal;
  if (!journal_.Read(journal)) return false;
  const Stamp stamp = FileStamp();
  std::string file;
  if (ReadFileAsIs(file)) {
    // Line breaks count as the load would give them.
    if (file != journal) AdjustLineBreaksInPlace(file, AnsiLeadBytes());
    if (file == journal) {
      journal_.Remove();  // the file holds these notes already
      return false;
    }
  }
  TWaitCursor wait;
  if (!memo_.ReplaceText(journal)) return false;
  memo_.SetModified(true);
  memoHoldsNotes_ = true;
  replacedByUser_ = false;
  keepBackup_ = true;
  recovered_ = true;
  recoveredOver_ = stamp;
  memo_.Change();
  return true;
}

// The notes file's bytes as they are on the disk ("" when there is none); false when
// it cannot be read.
bool TNotesFile::ReadFileAsIs(std::string& bytes) const {
  if (GetFileAttributesA(fileName_.c_str()) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    bytes.clear();
    return true;
  }
  return ReadIfReadable(fileName_, bytes);
}

TNotesFile::Stamp TNotesFile::FileStamp() const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(fileName_.c_str(), GetFileExInfoStandard, &data)) return {};
  return {true, (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
          (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
              data.ftLastWriteTime.dwLowDateTime};
}

// The save fails, as creating the file would, while the notes file is read-only, held
// open by another program, or a directory; then nothing is written.
void TNotesFile::CheckCanReplace() const {
  const DWORD attributes = GetFileAttributesA(fileName_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Checked by attribute too: an administrator's open ignores the read-only mark.
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
    throw CannotCreate(fileName_);
  ScopedHandle probe(CreateFileA(fileName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.Valid()) throw CannotCreate(fileName_);
}

// Puts the new text in place of the notes file after keeping the file's bytes as the
// backup, whole or not at all: the file gets a second name, which takes the backup's
// name in one step, so that no byte is copied even for a file of gigabytes, and the
// notes file exists at every moment. Where the volume has no second names, the
// platform's replace moves the file to the backup name instead. When the backup
// cannot be made, the notes file and the previous backup stay as they were.
void TNotesFile::ReplaceKeepingBackup(const std::string& fresh) const {
  // A read-only backup stays, as Windows keeps it (Wine's move would replace it).
  const DWORD attributes = GetFileAttributesA(BackupName().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    throw CannotCreate(BackupName());
  TemporaryFile link(BackupName());
  DeleteFileA(link.Name().c_str());  // a leftover of a process that had this id
  if (CreateHardLinkA(link.Name().c_str(), fileName_.c_str(), nullptr)) {
    if (!MoveReplacing(link.Name(), BackupName())) throw CannotCreate(BackupName());
    link.Keep();
    if (!MoveReplacing(fresh, fileName_)) throw CannotCreate(fileName_);
    return;
  }
  if (ReplaceFileA(fileName_.c_str(), fresh.c_str(), BackupName().c_str(), 0, nullptr, nullptr))
    return;
  const DWORD error = GetLastError();
  // The file was moved to the backup name but the new text not to the file's: the
  // old notes go back under their own name.
  if (!Exists()) MoveFileExA(BackupName().c_str(), fileName_.c_str(), MOVEFILE_WRITE_THROUGH);
  throw CannotCreate(error == ERROR_UNABLE_TO_REMOVE_REPLACED ? fileName_ : BackupName());
}
