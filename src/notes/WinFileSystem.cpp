/*
 * Turns the FileSystem steps behind the notes' saves into Win32 calls, with names converted from
 * UTF-8 to UTF-16 on the way in and back on the way out. Opening, moving and replacing go through
 * one retry loop, so a brief hold by another program does not fail them; looking, linking and
 * removing are tried once. Failures come back as return values, and some callers here read the
 * thread's last error right after a step, so nothing may disturb it in between. A file's identity
 * and a link's target come from handles opened without read or write access.
 */
#include "WinFileSystem.h"

#include <algorithm>

#include "Handles.h"
#include "Utf.h"

namespace wholefile {

namespace {

// The high word must come first, so that joined file times compare in time order: high 1 and low 2
// give 0x100000002.
std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::wstring Wide(const std::string& name) {
  const std::u16string wide = Utf8ToUtf16(name);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* name, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), length));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kRetryForMs = 1000;

// A file or a directory whose refusal is no moment's: denied access there does not
// pass by itself.
bool Lasting(const std::wstring& name) {
  // Attributes that cannot be read count as not lasting, so denied access to such a name is still
  // retried.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// Runs a step that another program may keep from working for a moment (an indexer, a
// virus scanner, a sync or backup tool holding the file): while it fails with a
// sharing violation or denied access, it is tried again after a short pause that
// grows, for up to a second in all. The last error is the step's own.
template <class Step>
bool Retried(Step step, const std::wstring& name, const std::wstring* other = nullptr) {
  const DWORD start = GetTickCount();
  // With steps that take no time the pauses are 10, 20, 40, 80, five times 160 and a last one cut
  // to 50 ms, which makes 1000 in all; the step then gets one more try.
  DWORD pause = 10;
  for (;;) {
    if (step()) return true;
    const DWORD error = GetLastError();
    // Other errors, such as a missing file, end the loop at once, since waiting would not cure
    // them. Denied access is retried only if neither name is read-only or a directory.
    const bool passing =
        error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
        (error == ERROR_ACCESS_DENIED && !Lasting(name) && !(other && Lasting(*other)));
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD spent = GetTickCount() - start;
    if (!passing || spent >= kRetryForMs) {
      // The attribute lookups in Lasting may have replaced the last error, and ReplaceKeeping
      // decides its answer by it.
      SetLastError(error);
      return false;
    }
    Sleep(std::min(pause, kRetryForMs - spent));
    pause = std::min<DWORD>(pause * 2, 160);
  }
}

// A final path as the system gives it, without its "\\?\" prefix.
std::wstring PlainPath(std::wstring path) {
  // The UNC form has to be tested first because it also starts with the shorter prefix. Cutting at
  // 7 keeps one backslash and one is added, so "\\?\UNC\server\share" becomes "\\server\share".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success the call returns the length without the terminator, but for a short buffer the size
  // including it. A path of 300 characters first returns 301, then 300 in a buffer of 301, so a
  // length below the buffer's size means success.
  if (length >= path.size()) {
    path.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return PlainPath(path);
}

namespace {

// Backup semantics are needed to open a directory at all. Symbolic links are followed, so the
// handle stands for what the link leads to.
UniqueFile OpenForLooking(const std::wstring& name) {
  return UniqueFile(CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool SameLetters(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where `name` leads: the final path of the file when it is not the file's own path
// in its directory (a symbolic link), otherwise `name` as it is.
std::string LinkTarget(const std::string& name, const std::wstring& wide, HANDLE file) {
  const std::wstring final = FinalPath(file);
  if (final.empty()) return name;
  const std::size_t cut = wide.find_last_of(L"\\/:");
  // A bare name is looked up in the current directory, hence the ".".
  const std::wstring directory = cut == std::wstring::npos ? L"." : wide.substr(0, cut + 1);
  const std::wstring leaf = cut == std::wstring::npos ? wide : wide.substr(cut + 1);
  const UniqueFile folder = OpenForLooking(directory);
  if (!folder) return name;
  // The directory is resolved too, so a link higher up in the path does not make the file itself
  // look like a link; only a difference in the last step counts.
  std::wstring own = FinalPath(folder.get());
  if (own.empty()) return name;
  // The final path of a drive's root already ends in a backslash, other directories' do not.
  if (own.back() != L'\\') own += L'\\';
  if (SameLetters(own + leaf, final)) return name;
  return Narrow(final.data(), final.size());
}

class WinFile : public OpenFile {
 public:
  explicit WinFile(HANDLE handle) : handle_(handle) {}
  bool Valid() const { return static_cast<bool>(handle_); }

  bool Size(std::uint64_t& size) override {
    LARGE_INTEGER got{};
    if (!GetFileSizeEx(handle_.get(), &got)) return false;
    size = static_cast<std::uint64_t>(got.QuadPart);
    return true;
  }
  bool Read(char* into, std::size_t want, std::size_t& got) override {
    DWORD read = 0;
    // One call may deliver less than was wanted; ReadWhole goes on until it has everything or gets
    // 0 bytes.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(want, 0x7FFFFFFF));
    if (!ReadFile(handle_.get(), into, asked, &read, nullptr)) return false;
    got = read;
    return true;
  }
  bool Write(const char* from, std::size_t count) override {
    DWORD written = 0;
    // A short write counts as a failure. A count beyond 32 bits is cut by the cast and so fails
    // the comparison as well.
    return WriteFile(handle_.get(), from, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
  }
  bool Flush() override { return FlushFileBuffers(handle_.get()) != FALSE; }
  bool Close() override { return handle_.close(); }

 private:
  UniqueFile handle_;
};

class WinFileSystem : public FileSystem {
 public:
  Lookup Find(const std::string& name, Entry& entry) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data))
      return GetLastError() == ERROR_FILE_NOT_FOUND ? Lookup::Missing : Lookup::Failed;
    entry = {};
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    entry.lastWrite = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return Lookup::Found;
  }

  // An open for the attributes only: no other program's open keeps it out.
  Lookup Identify(const std::string& name, Entry& entry, std::string& target) override {
    target = name;
    const std::wstring wide = Wide(name);
    const UniqueFile file = OpenForLooking(wide);
    BY_HANDLE_FILE_INFORMATION info{};
    // When the handle or its information cannot be had, the plain lookup answers instead: volume
    // and file id are then not filled in, and the target stays the name as given.
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return Find(name, entry);
    entry = {};
    entry.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    entry.lastWrite = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    entry.volume = info.dwVolumeSerialNumber;
    entry.fileId = Join(info.nFileIndexHigh, info.nFileIndexLow);
    if (!entry.directory) target = LinkTarget(name, wide, file.get());
    return Lookup::Found;
  }

  std::unique_ptr<OpenFile> Open(const std::string& name, Access access) override {
    // A share of 0 keeps every other open for reading, writing or deleting out while the handle
    // lives, so another process cannot delete a temporary that is being written. ReadShared admits
    // other readers, but fails while someone has the file open for writing.
    DWORD rights = GENERIC_READ, share = 0, how = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    switch (access) {
      case Access::Read:
        break;
      case Access::ReadShared:
        share = FILE_SHARE_READ;
        break;
      case Access::ReadWrite:
        rights |= GENERIC_WRITE;
        flags = FILE_ATTRIBUTE_NORMAL;
        break;
      case Access::Create:
        rights |= GENERIC_WRITE;
        how = CREATE_ALWAYS;
        flags = FILE_ATTRIBUTE_NORMAL;
        break;
    }
    const std::wstring wide = Wide(name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    Retried(
        [&] {
          handle = CreateFileW(wide.c_str(), rights, share, nullptr, how, flags, nullptr);
          return handle != INVALID_HANDLE_VALUE;
        },
        wide);
    auto file = std::make_unique<WinFile>(handle);
    if (!file->Valid()) return nullptr;
    return file;
  }

  bool MoveReplacing(const std::string& from, const std::string& to) override {
    const std::wstring source = Wide(from), target = Wide(to);
    return Retried(
        [&] {
          // Write-through makes the call return only once the move is on the disk. Copying is not
          // allowed, so both names must be on one volume.
          return MoveFileExW(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        },
        target, &source);
  }
  bool Move(const std::string& from, const std::string& to) override {
    const std::wstring source = Wide(from), target = Wide(to);
    return Retried(
        [&] {
          // Without the replace flag an existing target makes the move fail, at once and with both
          // files untouched.
          return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
        },
        target, &source);
  }
  bool Link(const std::string& link, const std::string& existing) override {
    return CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr) != FALSE;
  }
  Replaced ReplaceKeeping(const std::string& target, const std::string& replacement,
                          const std::string& backup) override {
    const std::wstring file = Wide(target), fresh = Wide(replacement), kept = Wide(backup);
    if (Retried(
            [&] {
              return ReplaceFileW(file.c_str(), fresh.c_str(), kept.c_str(), 0, nullptr, nullptr) !=
                     FALSE;
            },
            file, &kept))
      return Replaced::Yes;
    // With this error both files still have their own names, so the caller can count on the target
    // being in place. No gives no such assurance.
    return GetLastError() == ERROR_UNABLE_TO_REMOVE_REPLACED ? Replaced::TargetKept : Replaced::No;
  }
  // A single try without waiting: RemoveStaleTemporaries takes a failure as a file that is left
  // for a later save.
  bool Remove(const std::string& name) override { return DeleteFileW(Wide(name).c_str()) != FALSE; }

  bool ListTemporaries(const std::string& fileName, std::vector<Listed>& files) override {
    WIN32_FIND_DATAW found{};
    // The pattern also matches names that are no save's temporaries, which the caller sorts out.
    // Results carry no directory, so the caller puts it back in front.
    const UniqueFind search(FindFirstFileW(Wide(fileName + ".*.tmp").c_str(), &found));
    if (!search)
      return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      files.push_back(
          {Narrow(found.cFileName, wcslen(found.cFileName)),
           Join(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime)});
    } while (FindNextFileW(search.get(), &found));
    return true;
  }

  unsigned long ProcessId() override { return GetCurrentProcessId(); }

  // An id that came back for a later process does not count.
  bool MayBeWriting(unsigned long id, std::uint64_t lastWrite) override {
    const UniqueKernelObject process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // someone else's
    // A process object can outlast its process while someone holds a handle; a wait of 0 that
    // times out means it is still running.
    if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    // When in doubt the answer is yes, which leaves the file where it is.
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return true;
    // A process created after the last write cannot have made it: created at 500, a file written
    // at 400 belongs to an earlier holder of the id.
    return Join(created.dwHighDateTime, created.dwLowDateTime) <= lastWrite;
  }
};

}  // namespace

FileSystem& PlatformFiles() {
  // Built at the first call and shared from then on; callers get a reference and do not own it.
  static WinFileSystem files;
  return files;
}

}  // namespace wholefile
