#include "OneCopy.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "Handles.h"
#include "WinCore.h"
#include "WinFileSystem.h"

namespace {

constexpr DWORD kPollMs = 50;

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return wide;
}

// Runs a path call that reports the length it needs when the buffer is too small.
template <class Call>
std::wstring PathResult(Call call) {
  std::wstring result(MAX_PATH, L'\0');
  DWORD length = call(result.data(), static_cast<DWORD>(result.size()));
  if (length >= result.size()) {
    result.assign(length, L'\0');
    length = call(result.data(), static_cast<DWORD>(result.size()));
  }
  if (length == 0 || length >= result.size()) return {};
  result.resize(length);
  return result;
}

// The notes file's full path, its directory spelled with long names, so that a
// directory reached through its short name is the same directory.
std::wstring FullNotesPath(const std::string& fileName) {
  const std::wstring name = Widen(fileName);
  std::wstring full = PathResult([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) full = name;
  const std::size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos) return full;
  const std::wstring directory = full.substr(0, slash + 1);
  const std::wstring longDirectory = PathResult([&](wchar_t* buffer, DWORD size) {
    return GetLongPathNameW(directory.c_str(), buffer, size);
  });
  return (longDirectory.empty() ? directory : longDirectory) + full.substr(slash + 1);
}

// What names the notes file however its folder is reached (a symbolic link, a mapped
// drive letter, another drive's path to the same place): the volume and number of the
// directory that holds the file (where a link of the file itself points, if it is
// one) with the file's name; where the system numbers no files there, the directory's
// final path; else the full path as typed.
std::wstring NotesIdentity(const std::string& fileName) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const auto open = [](const std::wstring& name) {
    return UniqueFile(CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  const std::wstring typed = FullNotesPath(fileName);
  std::wstring path;
  if (const UniqueFile file = open(typed)) path = wholefile::FinalPath(file.get());
  if (path.empty()) path = typed;
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return path;
  const std::wstring leaf = path.substr(slash + 1);
  const UniqueFile directory = open(path.substr(0, slash + 1));
  if (!directory) return path;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(directory.get(), &info) &&
      (info.nFileIndexHigh != 0 || info.nFileIndexLow != 0)) {
    wchar_t id[40];
    std::swprintf(id, sizeof id / sizeof *id, L"%08lx:%08lx%08lx\\", info.dwVolumeSerialNumber,
                  info.nFileIndexHigh, info.nFileIndexLow);
    return id + leaf;
  }
  std::wstring final = wholefile::FinalPath(directory.get());
  if (final.empty()) return path;
  if (final.back() != L'\\') final += L'\\';
  return final + leaf;
}

}  // namespace

std::string TOneCopy::NameFor(const std::string& fileName) {
  std::wstring path = NotesIdentity(fileName);
  CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (const wchar_t unit : path) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "Scrivlo.notes.%016" PRIx64, hash);
  return name;
}

UINT TOneCopy::ShowMessage() {
  static const UINT message = RegisterWindowMessageA("Scrivlo.ShowNotes");
  return message;
}

TOneCopy::TOneCopy(const std::string& fileName) : name_(NameFor(fileName)) {}

TOneCopy::~TOneCopy() {
  StopListening();
  ownership_.reset();  // before the mutex's handle closes
}

bool TOneCopy::Claim(DWORD waitMs) {
  mutex_.reset(CreateMutexA(nullptr, FALSE, ("Local\\" + name_).c_str()));
  if (!mutex_) return true;  // no guard to be had: the program runs as it would without one
  const DWORD start = GetTickCount();
  for (DWORD wait = 0;; wait = kPollMs) {
    // Abandoned: the copy that held it here was ended without its tear-down.
    const DWORD got = WaitForSingleObject(mutex_.get(), wait);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) break;
    // A running copy that has no window yet is starting; one that lost it is ending.
    if (TellRunningCopy() || GetTickCount() - start >= waitMs) return false;
  }
  ownership_.reset(mutex_.get());
  window_ = AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == ShowMessage()) {
      if (OnShowRequest) OnShowRequest();
      return 0;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
  });
  if (!SetWindowTextA(window_.get(), name_.c_str())) throw EOutOfResources("Error creating window");
  return true;
}

void TOneCopy::StopListening() { window_.reset(); }

bool TOneCopy::TellRunningCopy() const {
  const HWND window = FindWindowA(nullptr, name_.c_str());
  if (!window) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // So that it may bring its notes window to the front; without the right to give,
  // the window still shows, perhaps behind.
  AllowSetForegroundWindow(process);
  return PostMessageA(window, ShowMessage(), 0, 0) != FALSE;
}
