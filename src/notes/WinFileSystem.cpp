#include "WinFileSystem.h"

#include <algorithm>

#include "Handles.h"

namespace wholefile {

namespace {

std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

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
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(want, 0x7FFFFFFF));
    if (!ReadFile(handle_.get(), into, asked, &read, nullptr)) return false;
    got = read;
    return true;
  }
  bool Write(const char* from, std::size_t count) override {
    DWORD written = 0;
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
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data))
      return GetLastError() == ERROR_FILE_NOT_FOUND ? Lookup::Missing : Lookup::Failed;
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    entry.lastWrite = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return Lookup::Found;
  }

  std::unique_ptr<OpenFile> Open(const std::string& name, Access access) override {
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
    auto file = std::make_unique<WinFile>(
        CreateFileA(name.c_str(), rights, share, nullptr, how, flags, nullptr));
    if (!file->Valid()) return nullptr;
    return file;
  }

  bool MoveReplacing(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  bool Move(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  bool Link(const std::string& link, const std::string& existing) override {
    return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != FALSE;
  }
  Replaced ReplaceKeeping(const std::string& target, const std::string& replacement,
                          const std::string& backup) override {
    if (ReplaceFileA(target.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr, nullptr))
      return Replaced::Yes;
    return GetLastError() == ERROR_UNABLE_TO_REMOVE_REPLACED ? Replaced::TargetKept : Replaced::No;
  }
  bool Remove(const std::string& name) override { return DeleteFileA(name.c_str()) != FALSE; }

  bool ListTemporaries(const std::string& fileName, std::vector<Listed>& files) override {
    WIN32_FIND_DATAA found{};
    const UniqueFind search(FindFirstFileA((fileName + ".*.tmp").c_str(), &found));
    if (!search)
      return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      files.push_back({found.cFileName, Join(found.ftLastWriteTime.dwHighDateTime,
                                             found.ftLastWriteTime.dwLowDateTime)});
    } while (FindNextFileA(search.get(), &found));
    return true;
  }

  unsigned long ProcessId() override { return GetCurrentProcessId(); }

  // An id that came back for a later process does not count.
  bool MayBeWriting(unsigned long id, std::uint64_t lastWrite) override {
    const UniqueKernelObject process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // someone else's
    if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return true;
    return Join(created.dwHighDateTime, created.dwLowDateTime) <= lastWrite;
  }
};

}  // namespace

FileSystem& PlatformFiles() {
  static WinFileSystem files;
  return files;
}

}  // namespace wholefile
