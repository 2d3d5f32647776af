#include "NotesFile.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "CodePage.h"
#include "Cursors.h"
#include "LineBreaks.h"
#include "SysUtils.h"

namespace {

// A file or process handle, closed when it goes.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

// A file of this process beside `name`, deleted when it goes unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& name)
      : name_(name + "." + std::to_string(GetCurrentProcessId()) + ".tmp") {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) DeleteFileA(name_.c_str());
  }
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

const char kTextTooLong[] = "Text exceeds memo capacity";

// The largest text the memo is ever asked to take.
constexpr LONGLONG kMaxNotesBytes = 0x7FFFFFFE;

std::string ReadWholeFile(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) throw EReadError("Stream read error");
  if (size.QuadPart > kMaxNotesBytes) throw EInvalidOperation(kTextTooLong);
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    throw EInvalidOperation(kTextTooLong);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr))
      throw EReadError("Stream read error");
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

EFCreateError CannotCreate(const std::string& name) {
  return EFCreateError("Cannot create file " + name);
}

// The new text in a file of its own, on the disk before anything replaces the notes.
void WriteWhole(const std::string& name, const std::string& text, const std::string& shownName) {
  ScopedHandle file(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw CannotCreate(shownName);
  if (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
      throw EWriteError("Stream write error");
  }
  if (!FlushFileBuffers(file.Get()) || !file.Close()) throw EWriteError("Stream write error");
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The directory part of a file name, with its separator ("" for a bare name).
std::string DirectoryOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// The process id in the name of a temporary file that a save of `base` makes
// ("<base>.<pid>.tmp" for the text, "<base>.bak.<pid>.tmp" for the backup); 0 when
// the name is no such file.
DWORD TemporaryFileOwner(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 5 || _strnicmp(name.c_str(), base.c_str(), base.size()) != 0 ||
      name[base.size()] != '.')
    return 0;
  std::string rest = name.substr(base.size() + 1);
  if (_strnicmp(rest.c_str(), "bak.", 4) == 0) rest.erase(0, 4);
  const std::size_t digits = rest.size() - 4;
  if (rest.size() < 5 || digits > 10 || _stricmp(rest.c_str() + digits, ".tmp") != 0) return 0;
  unsigned long long id = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    id = id * 10 + static_cast<unsigned>(rest[i] - '0');
  }
  return id <= 0xFFFFFFFFull ? static_cast<DWORD>(id) : 0;
}

// Whether the process that wrote a temporary file may still be saving: a process of
// that id runs and was started before the file was last written. An id that came
// back for a later process does not count; this process saves nothing meanwhile.
bool WriterMayBeAtWork(DWORD id, const FILETIME& lastWrite) {
  if (id == GetCurrentProcessId()) return false;
  ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
  if (!process.Valid()) return GetLastError() == ERROR_ACCESS_DENIED;  // someone else's: leave it
  if (WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) return false;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) return true;
  return CompareFileTime(&created, &lastWrite) <= 0;
}

// Removes what saves of `fileName` left behind when their process was ended in the
// middle. A file still open (a save at work) cannot be deleted and stays.
void RemoveStaleTemporaries(const std::string& fileName) {
  const std::string directory = DirectoryOf(fileName);
  const std::string base = fileName.substr(directory.size());
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((fileName + ".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const DWORD owner = TemporaryFileOwner(found.cFileName, base);
    if (owner != 0 && !WriterMayBeAtWork(owner, found.ftLastWriteTime))
      DeleteFileA((directory + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : memo_(memo), fileName_(std::move(fileName)) {}

bool TNotesFile::Exists() const {
  const DWORD attributes = GetFileAttributesA(fileName_.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TNotesFile::Load() {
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
