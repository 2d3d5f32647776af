// DLLs from the system folder only: a DLL of a system name placed beside the program
// (in a downloads folder, say) must never be loaded in the system's stead.
#pragma once

#include <windows.h>

// Limits the process's DLL search to the system folder where Windows has the call for
// it, and takes the current directory out of the search everywhere. Called first of all,
// before anything can load a DLL.
void RestrictDllSearch();

// The named DLL of the system folder, loaded or found already loaded; nullptr (with
// the error of the load) when the system has no such DLL.
HMODULE LoadSystemDll(const wchar_t* name);

// The function NAME of a loaded module, or nullptr.
template <class Function>
Function FindFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
