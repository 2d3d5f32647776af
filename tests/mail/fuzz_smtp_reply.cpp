// A server's reply line of any bytes: either a code of at most three characters and the
// text after the fourth, or the conversion error naming those characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MailText.h"
#include "SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string head = line.substr(0, 3);
  try {
    const TReplyLine reply = ParseReplyLine(line);
    if (reply.Code < -99 || reply.Code > 999) std::abort();
    if (reply.Text != (line.size() > 4 ? line.substr(4) : std::string())) std::abort();
    if (head.find('$') != std::string::npos) std::abort();
    int value;
    if (!TryStrToInt(head, value) || value != reply.Code) std::abort();
  } catch (const EConvertError& e) {
    if (e.Message() != "'" + head + "' is not a valid integer value") std::abort();
  }
  if (ReplyContinues(line) !=
      (line.size() > 3 && line[3] == '-' && head.find('-') == std::string::npos))
    std::abort();
  return 0;
}
