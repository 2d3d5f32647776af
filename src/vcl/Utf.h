// UTF-8 and UTF-16, the two forms of the program's text: UTF-8 in its strings, UTF-16
// at the platform's calls and in the notes memo. Portable.
#pragma once

#include <string>
#include <string_view>

// Lossless for valid UTF-8; each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Lossless for valid UTF-16; each lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Whether the bytes are valid UTF-8 throughout (no overlong form, no surrogate, nothing
// above U+10FFFF); `multiByte` tells whether any sequence has more than one byte.
bool IsValidUtf8(std::string_view bytes, bool& multiByte);
// The UTF-8 form of the text into `out`, which has room for three bytes a unit; the
// end of what was written. `whole` becomes false when a lone surrogate became U+FFFD.
char* WriteUtf8(std::u16string_view text, char* out, bool& whole);
// The text of the UTF-8 bytes into `out`, which has room for one unit a byte; the end
// of what was written. `valid` becomes false when a byte started no valid sequence and
// became U+FFFD.
char16_t* WriteUtf16(std::string_view bytes, char16_t* out, bool& valid);

#ifdef _WIN32
// The same for the platform's wide strings (wchar_t is UTF-16 on Windows).
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
#endif
