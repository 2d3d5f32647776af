// UTF-8, the program's own text, and UTF-16, the windows' text. Portable.
#pragma once

#include <string>
#include <string_view>

// Lossless for valid input. A byte that does not begin or continue a valid UTF-8
// sequence becomes one U+FFFD; so does a lone surrogate.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

#ifdef _WIN32
// The same for the platform's wide strings (wchar_t is UTF-16 on Windows).
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
#endif
