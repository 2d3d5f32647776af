/*
 * Converts text between the ANSI code page, UTF-16 and UTF-8, with UTF-16 as the middle step, and
 * turns a code page's lead bytes into a set.
 */
#include "CodePage.h"

#include <algorithm>

#include "Utf.h"

LeadByteSet LeadBytesOf(UINT codePage) {
  LeadByteSet set;
  CPINFO info{};
  if (!GetCPInfo(codePage, &info)) return set;
  // Lead bytes come as first and last values of ranges, ended by a pair of zeros: 81 9F E0 FC 00
  // 00 in hex adds two ranges.
  for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2)
    set.AddRange(info.LeadByte[i], info.LeadByte[i + 1]);
  return set;
}

const LeadByteSet& AnsiLeadBytes() {
  static const LeadByteSet set = LeadBytesOf(CP_ACP);
  return set;
}

std::string AnsiFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  // The first call only measures. A failed one gives 0 and so an empty string.
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), size);
  return out;
}

std::string AnsiFromUtf8(std::string_view text) { return AnsiFromWide(Widen(text)); }

std::string Utf8FromAnsi(std::string_view text) { return Narrow(WideFromAnsi(text)); }
