#include "WholeFile.h"

#include <cstring>
#include <new>

namespace wholefile {

const char kTextTooLong[] = "Text exceeds memo capacity";

namespace {

// The largest text the memo is ever asked to take.
constexpr LONGLONG kMaxNotesBytes = 0x7FFFFFFE;

// The directory part of a file name, with its separator ("" for a bare name).
std::string DirectoryOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// The process id in the name of a temporary file that a save of `base` makes
// ("<base>.<pid>.tmp" for the text, "<base>.bak.<pid>.tmp" for the backup,
// "<base>.journal.<pid>.tmp" for the journal); 0 when the name is no such file.
DWORD TemporaryFileOwner(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 5 || _strnicmp(name.c_str(), base.c_str(), base.size()) != 0 ||
      name[base.size()] != '.')
    return 0;
  std::string rest = name.substr(base.size() + 1);
  for (const char* kind : {"bak.", "journal."}) {
    const std::size_t length = std::strlen(kind);
    if (_strnicmp(rest.c_str(), kind, length) == 0) {
      rest.erase(0, length);
      break;
    }
  }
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

}  // namespace

EFCreateError CannotCreate(const std::string& name) {
  return EFCreateError("Cannot create file " + name);
}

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

bool ReadIfReadable(const std::string& name, std::string& bytes) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  ScopedHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) return false;
  try {
    bytes = ReadWholeFile(file.Get());
  } catch (const Exception&) {
    return false;
  }
  return true;
}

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

}  // namespace wholefile
