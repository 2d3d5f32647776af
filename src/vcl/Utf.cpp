#include "Utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point that starts at text[at], and the bytes it takes; an invalid byte is
// one U+FFFD of one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    ++at;
    return kReplacement;
  }
  if (text.size() - at < length) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return value;
}

template <class Wide>
Wide ToUtf16(std::string_view text) {
  Wide out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Runs of ASCII, the common case, without the decoder.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out.push_back(static_cast<typename Wide::value_type>(text[at++]));
      continue;
    }
    const char32_t c = DecodeUtf8(text, at);
    if (c < 0x10000) {
      out.push_back(static_cast<typename Wide::value_type>(c));
    } else {
      out.push_back(static_cast<typename Wide::value_type>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<typename Wide::value_type>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

template <class Unit>
std::string FromUtf16(std::basic_string_view<Unit> text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if (unit < 0xD800 || unit > 0xDFFF) {
      AppendUtf8(out, unit);
    } else if (unit < 0xDC00 && i + 1 < text.size() &&
               static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
               static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
      const char32_t low = static_cast<char16_t>(text[++i]);
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      AppendUtf8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) { return ToUtf16<std::u16string>(text); }

std::string Utf16ToUtf8(std::u16string_view text) { return FromUtf16(text); }

#ifdef _WIN32
std::wstring Widen(std::string_view text) { return ToUtf16<std::wstring>(text); }

std::string Narrow(std::wstring_view text) { return FromUtf16(text); }
#endif
