// Bytes from the peer split into lines, and message lines on their way through DATA:
// lines hold no CR or LF and give the bytes back without their CRs; a line sent after
// DATA never ends the data early, and the receiver's removal of the leading period
// gives the line back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MailText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::string line;
  for (char byte : bytes)
    if (AddLineByte(line, byte)) {
      lines.push_back(line);
      line.clear();
    }

  std::string joined, withoutCr;
  for (const std::string& l : lines) {
    if (l.find_first_of("\r\n") != std::string::npos) std::abort();
    joined += l + "\n";
  }
  joined += line;
  for (char c : bytes)
    if (c != '\r') withoutCr += c;
  if (joined != withoutCr) std::abort();

  lines.push_back(line);
  for (const std::string& l : lines) {
    const std::string sent = DataLine(l);
    if (sent == ".") std::abort();
    const std::string received = !sent.empty() && sent.front() == '.' ? sent.substr(1) : sent;
    if (received != l) std::abort();
  }
  return 0;
}
