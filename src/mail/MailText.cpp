#include "MailText.h"

#include "SysUtils.h"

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

std::string DataLine(const std::string& line) {
  return !line.empty() && line.front() == '.' ? "." + line : line;
}
