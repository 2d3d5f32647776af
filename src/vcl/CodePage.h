// The lead bytes of the code page that ANSI text is in.
#pragma once

#include <windows.h>

#include "LineBreaks.h"

LeadByteSet LeadBytesOf(UINT codePage);
// The system's ANSI code page, read once.
const LeadByteSet& AnsiLeadBytes();
