#include "MailText.h"

#include <chrono>

#include "SysUtils.h"

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool AddLineByte(std::string& line, char byte) {
  if (byte == '\n') return true;
  if (byte != '\r') line += byte;
  return false;
}

TReplyLine ParseReplyLine(const std::string& line) {
  const std::string code = line.substr(0, 3);
  TReplyLine reply;
  // Read as decimal: the platform's conversion would also take "$" and hexadecimal.
  if (code.find('$') != std::string::npos || !TryStrToInt(code, reply.Code))
    throw EConvertError("'" + code + "' is not a valid integer value");
  if (line.size() > 4) reply.Text = line.substr(4);
  return reply;
}

bool ReplyContinues(const std::string& line) { return line.find('-') == 3; }

void AppendDataLine(std::string& wire, const std::string& line) {
  if (!line.empty() && line.front() == '.') wire += '.';
  wire += line;
}

std::string DataLine(const std::string& line) {
  std::string wire;
  AppendDataLine(wire, line);
  return wire;
}
