// UTF-8 <-> UTF-16, the one place for both directions. Portable. Text inside the
// program is UTF-8; the platform's W functions and the notes' big paths are UTF-16.
#pragma once

#include <string>
#include <string_view>

// Lossless for valid UTF-8; each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Lossless for valid UTF-16; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
