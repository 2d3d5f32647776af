// The system's ANSI code page: its lead bytes, and text converted to and from it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "LineBreaks.h"

LeadByteSet LeadBytesOf(UINT codePage);
// The system's ANSI code page, read once.
const LeadByteSet& AnsiLeadBytes();

// Wide text in the ANSI code page and back (a character the code page lacks becomes
// its default character), for the places whose bytes are in that code page.
std::string AnsiFromWide(std::wstring_view text);
std::wstring WideFromAnsi(std::string_view text);
// The same from and to the program's UTF-8 text.
std::string AnsiFromUtf8(std::string_view text);
std::string Utf8FromAnsi(std::string_view text);
