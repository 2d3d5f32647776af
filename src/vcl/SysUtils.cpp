/*
 * Converts between integers and text. TryStrToInt skips blanks, picks hexadecimal or decimal and
 * reports failure by its result; StrToIntDef and StrToInt turn that failure into a default or an
 * exception.
 */
#include "SysUtils.h"

#include <cstdint>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight digits fill the 32 bits exactly, so the shift loses none. The output is written only on
// success.
bool ParseHex(std::string_view digits, int& value) {
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t result = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    result = result << 4 | static_cast<std::uint32_t>(d);
  }
  value = static_cast<std::int32_t>(result);
  return true;
}

bool ParseDecimal(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // The negative side reaches one further: "-2147483648" is read, "2147483648" is refused.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checked at each digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit) return false;
  }
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '$') return ParseHex(text.substr(1), value);
  return ParseDecimal(text, value);
}

int StrToIntDef(std::string_view text, int defaultValue) {
  int value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

int StrToInt(std::string_view text) {
  int value;
  if (!TryStrToInt(text, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

std::string IntToStr(long long value) { return std::to_string(value); }

std::string PadNumber(int value, int width) {
  // Widened before the sign is changed, since -2147483648 has no positive int. For -5 and width 3
  // the result is "005".
  std::string text = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}
