// Text to number under random input, against a parser written from the rules alone:
// leading blanks (spaces) skipped, then an optional sign and decimal digits within
// the signed 32-bit range, or "$" and one to eight hexadecimal digits giving the
// 32-bit pattern; anything else fails. Stored numbers also take "0x"/"0X" for "$"
// when more text follows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RegistryRules.h"
#include "SysUtils.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::optional<std::int32_t> Expected(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  s.remove_prefix(i);

  if (!s.empty() && s[0] == '$') {
    const std::string_view digits = s.substr(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : digits) {
      const std::string_view hex = "0123456789abcdef0123456789ABCDEF";
      const std::size_t at = hex.find(c);
      if (at == std::string_view::npos) return std::nullopt;
      bits = bits * 16 + static_cast<std::uint32_t>(at % 16);
    }
    return static_cast<std::int32_t>(bits);
  }

  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
  if (s.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : s) magnitude = magnitude * 10 + (c - '0');
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ExpectedStored(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    return Expected("$" + std::string(s.substr(2)));
  return Expected(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = Expected(text);

  int value = 12345;
  const bool ok = TryStrToInt(text, value);
  Check(ok == want.has_value());
  if (ok) Check(value == *want);

  // Two defaults, so that a default returned by mistake cannot pass for the number.
  const int a = StrToIntDef(text, 7);
  const int b = StrToIntDef(text, -7);
  Check(a == (want ? *want : 7));
  Check(b == (want ? *want : -7));

  try {
    const int v = StrToInt(text);
    Check(want.has_value() && v == *want);
  } catch (const EConvertError& e) {
    Check(!want.has_value());
    Check(e.Message() == "'" + std::string(text) + "' is not a valid integer value");
  }

  if (want) Check(StrToInt(IntToStr(*want)) == *want);

  const std::optional<std::int32_t> stored = ExpectedStored(text);
  Check(RegistryTextToInt(text, 7) == (stored ? *stored : 7));
  Check(RegistryTextToInt(text, -7) == (stored ? *stored : -7));
  return 0;
}
