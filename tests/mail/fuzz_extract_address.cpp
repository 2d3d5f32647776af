// ExtractAddress on any text: the n-th address holds the n-th at sign, comes from the
// text, has no separator in it and no bracket or quote left at its ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ip_misc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int n = data[0] % 5;  // 0 to 4
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string address = ExtractAddress(text, n);

  std::size_t atSigns = 0;
  for (char c : text) atSigns += c == '@';
  const bool expectAddress = n >= 1 && atSigns >= static_cast<std::size_t>(n);
  if (address.empty() != !expectAddress) std::abort();
  if (address.empty()) return 0;
  if (address.find('@') == std::string::npos) std::abort();
  if (text.find(address) == std::string::npos) std::abort();
  if (address.find_first_of(" ,;") != std::string::npos) std::abort();
  const char front = address.front(), back = address.back();
  if (front == '"' || front == '(' || front == '<') std::abort();
  if (back == '"' || back == ')' || back == '>') std::abort();
  return 0;
}
