// The notes' file operations over the platform's files.
#pragma once

#include <windows.h>

#include "FileSystem.h"

namespace wholefile {

// The one file system of the process.
FileSystem& PlatformFiles();

}  // namespace wholefile
