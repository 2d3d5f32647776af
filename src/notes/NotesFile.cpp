#include "NotesFile.h"

#include <windows.h>

#include <new>
#include <utility>

#include "CodePage.h"
#include "LineBreaks.h"
#include "SysUtils.h"

namespace {

// A file handle, closed when it goes.
class ScopedFile {
 public:
  explicit ScopedFile(HANDLE handle) : handle_(handle) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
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

// A file that is deleted when it goes, unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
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
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) throw EReadError("Stream read error");
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

TNotesFile::TNotesFile(TMemo& memo, std::string fileName) : memo_(memo), fileName_(std::move(fileName)) {}

bool TNotesFile::Exists() const {
  const DWORD attributes = GetFileAttributesA(fileName_.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TNotesFile::Load() {
  ScopedFile file(CreateFileA(fileName_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) throw EFOpenError("Cannot open file " + fileName_);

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
  if (text.find('\0') != std::string::npos) keepBackup_ = true;
  memo_.Change();
}

void TNotesFile::Save() {
  if (!memoHoldsNotes_ && Exists()) Load();

  // The save fails, as creating the file would, while the notes file is read-only,
  // held open by another program, or a directory.
  const DWORD attributes = GetFileAttributesA(fileName_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Checked by attribute too: an administrator's open ignores the read-only mark.
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
      throw EFCreateError("Cannot create file " + fileName_);
    {
      ScopedFile probe(CreateFileA(fileName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!probe.Valid()) throw EFCreateError("Cannot create file " + fileName_);
    }
    if (keepBackup_ && !CopyFileA(fileName_.c_str(), BackupName().c_str(), FALSE))
      throw EFCreateError("Cannot create file " + BackupName());
  }
  keepBackup_ = false;

  WriteReplacing(memo_.Text());  // its length as the control reports it, then the text
  memoHoldsNotes_ = true;
}

void TNotesFile::WriteReplacing(const std::string& text) {
  TemporaryFile temporary(fileName_ + "." + std::to_string(GetCurrentProcessId()) + ".tmp");
  {
    ScopedFile file(CreateFileA(temporary.Name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) throw EFCreateError("Cannot create file " + fileName_);
    if (!text.empty()) {
      DWORD written = 0;
      if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
          written != text.size())
        throw EWriteError("Stream write error");
    }
    if (!FlushFileBuffers(file.Get()) || !file.Close()) throw EWriteError("Stream write error");
  }
  if (!MoveFileExA(temporary.Name().c_str(), fileName_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EFCreateError("Cannot create file " + fileName_);
  temporary.Keep();
}
