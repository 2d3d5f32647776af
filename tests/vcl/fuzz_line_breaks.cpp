// Line-break conversion under random input. The first byte picks the code page: even
// for single-byte text, odd for the Japanese double-byte code page (932).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LineBreaks.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// True when every CR is followed by LF and every LF follows a CR, trail bytes aside.
bool OnlyPairs(std::string_view text, const LeadByteSet& lead) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      i += 2;
    } else if (c == '\n') {
      return false;
    } else {
      i += lead.Contains(static_cast<unsigned char>(c)) ? 2 : 1;
    }
  }
  return true;
}

// The conversion a byte at a time; `first` gets the offset of the first lone break.
std::string Reference(std::string_view text, const LeadByteSet& lead, std::size_t& first) {
  std::string out;
  first = npos;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      if (!pair && first == npos) first = i;
      out += "\r\n";
      i += pair ? 2 : 1;
    } else if (lead.Contains(static_cast<unsigned char>(c))) {
      out += text.substr(i, 2);
      i += 2;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LeadByteSet singleByte;
  static const LeadByteSet japanese{{0x81, 0x9F}, {0xE0, 0xFC}};
  if (size == 0) return 0;
  const LeadByteSet& lead = (data[0] & 1) ? japanese : singleByte;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::size_t at = FindLineBreakToAdjust(text, lead);
  const std::string out = AdjustLineBreaks(text, lead);

  Check(OnlyPairs(out, lead));
  Check((at == npos) == (out == text));
  if (at != npos) {
    Check(at < text.size() && (text[at] == '\r' || text[at] == '\n'));
    Check(out.compare(0, at, text.substr(0, at)) == 0);  // nothing before it changes
  }
  Check(FindLineBreakToAdjust(out, lead) == npos);
  Check(AdjustLineBreaks(out, lead) == out);

  std::string inPlace(text);
  Check(AdjustLineBreaksInPlace(inPlace, lead) == (at != npos));
  Check(inPlace == out);

  std::size_t first;
  Check(Reference(text, lead, first) == out);
  Check(first == at);
  return 0;
}
