// The notes' file operations over the platform's files.
#pragma once

#include <windows.h>

#include <string>

#include "FileSystem.h"

namespace wholefile {

// The one file system of the process.
FileSystem& PlatformFiles();

// The path the system resolves for an open file or directory (symbolic links
// followed, the drive that names it), without the "\\?\" prefix; "" when it has
// none.
std::wstring FinalPath(HANDLE handle);

}  // namespace wholefile
