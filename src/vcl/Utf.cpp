/*
 * Checks UTF-8 and converts between it and UTF-16. WriteUtf16 and WriteUtf8 fill a buffer that the
 * caller has made large enough, return the end of what they wrote, and put U+FFFD for malformed
 * input, which their flag reports. Utf8ToUtf16 and Utf16ToUtf8 allot the worst case and cut the
 * string to the written length; they drop the flag.
 */
#include "Utf.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Eight bytes at once: whether all are below 0x80.
bool AsciiWord(const char* p) {
  std::uint64_t word;
  // Copied because p need not be aligned. The mask tests the top bit of each byte, so byte order
  // does not matter.
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// The length of the valid sequence at `p` (before `end`) and its code point; 0 when
// the bytes there start no valid sequence.
std::size_t Sequence(const unsigned char* p, const unsigned char* end, char32_t& point) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    point = b;
    return 1;
  }
  std::size_t length;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so no branch
  // takes them.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, min = 0x80, point = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, min = 0x800, point = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, min = 0x10000, point = b & 0x07;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    point = (point << 6) | (p[i] & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 80 gives 0, below 0x800. Surrogates are no
  // characters of their own in UTF-8.
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes, bool& multiByte) {
  multiByte = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (end - p >= 8 && AsciiWord(reinterpret_cast<const char*>(p))) {
      p += 8;
      continue;
    }
    char32_t point;
    const std::size_t length = Sequence(p, end, point);
    // multiByte then speaks only for the bytes before the bad one.
    if (length == 0) return false;
    if (length > 1) multiByte = true;
    p += length;
  }
  return true;
}

char16_t* WriteUtf16(std::string_view bytes, char16_t* out, bool& valid) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  valid = true;
  while (p < end) {
    if (end - p >= 8 && AsciiWord(reinterpret_cast<const char*>(p))) {
      for (int i = 0; i < 8; ++i) *out++ = p[i];
      p += 8;
      continue;
    }
    char32_t point;
    const std::size_t length = Sequence(p, end, point);
    if (length == 0) {
      *out++ = kReplacement;
      valid = false;
      // Moves on by one byte, so a cut-off E2 82 at the end gives two replacements.
      ++p;
      continue;
    }
    p += length;
    if (point < 0x10000) {
      *out++ = static_cast<char16_t>(point);
    } else {
      // U+1F600 leaves 0xF600 here, which becomes the pair D83D DE00.
      point -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (point >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    }
  }
  return out;
}

char* WriteUtf8(std::u16string_view text, char* out, bool& whole) {
  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  whole = true;
  while (p < end) {
    char32_t point = *p++;
    if (point < 0x80) {
      *out++ = static_cast<char>(point);
      continue;
    }
    if (point >= 0xD800 && point <= 0xDFFF) {
      if (point <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        // Takes the second unit of the pair as well; D83D DE00 gives U+1F600 again.
        point = 0x10000 + ((point - 0xD800) << 10) + (*p++ - 0xDC00);
      } else {
        point = kReplacement;
        whole = false;
      }
    }
    if (point < 0x800) {
      *out++ = static_cast<char>(0xC0 | (point >> 6));
    } else if (point < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (point >> 12));
      *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (point >> 18));
      *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (point & 0x3F));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  // No sequence gives more units than it has bytes: four bytes make two units, and a bad byte
  // makes one.
  std::u16string wide(text.size(), u'\0');
  bool valid;
  wide.resize(static_cast<std::size_t>(WriteUtf16(text, wide.data(), valid) - wide.data()));
  return wide;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // One unit needs at most three bytes, and a surrogate pair needs four for its two.
  std::string bytes(text.size() * 3, '\0');
  bool whole;
  bytes.resize(static_cast<std::size_t>(WriteUtf8(text, bytes.data(), whole) - bytes.data()));
  return bytes;
}

#ifdef _WIN32
std::wstring Widen(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view text) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif
