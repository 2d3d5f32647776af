#include "SystemDlls.h"

#include <string>

namespace {

// kernel32 is loaded in every process; its newer calls are looked up, since Windows 7
// without its DLL-search update lacks them.
HMODULE Kernel32() { return GetModuleHandleW(L"kernel32.dll"); }

// Whether LoadLibraryExW takes the search flags: the update that brings
// SetDefaultDllDirectories brings them too.
bool SearchFlagsKnown() {
  static const bool known = FindFunction<void*>(Kernel32(), "SetDefaultDllDirectories") != nullptr;
  return known;
}

}  // namespace

void RestrictDllSearch() {
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryCall = BOOL(WINAPI*)(LPCWSTR);
  if (const auto setDefault =
          FindFunction<SetDefaultDllDirectoriesCall>(Kernel32(), "SetDefaultDllDirectories"))
    setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // An empty DLL directory removes the current directory from the search order.
  if (const auto setDirectory = FindFunction<SetDllDirectoryCall>(Kernel32(), "SetDllDirectoryW"))
    setDirectory(L"");
}

HMODULE LoadSystemDll(const wchar_t* name) {
  if (SearchFlagsKnown()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Without the flags: the full path in the system folder, and the DLLs that this one
  // needs searched from its own folder first.
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
