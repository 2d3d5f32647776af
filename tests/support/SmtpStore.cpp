#include "SmtpStore.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A path of the build machine as this program opens it: under Wine through drive Z:.
std::string StatePath(const std::string& name) {
  std::string path = std::string(SCRIVLO_SMTP_STATE) + "/" + name;
#if defined(_WIN32)
  for (char& c : path)
    if (c == '/') c = '\\';
  path = "Z:" + path;
#endif
  return path;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

std::string SpoolFile(int n, const char* kind) {
  return StatePath("spool/" + std::to_string(n) + "." + kind);
}

}  // namespace

bool SmtpStore::Address(std::string& host, std::uint16_t& port) {
  std::string text;
  if (!ReadWhole(StatePath("address"), text)) return false;
  std::istringstream fields(text);
  unsigned number = 0;
  if (!(fields >> host >> number) || number == 0 || number > 65535) return false;
  port = static_cast<std::uint16_t>(number);
  return true;
}

int SmtpStore::MessageCount() {
  int n = 0;
  for (std::string bytes; ReadWhole(SpoolFile(n + 1, "eml"), bytes);) ++n;
  return n;
}

bool SmtpStore::Message(int n, StoredMessage& message) {
  // The server stores a message before it accepts it; the wait covers a slow disk.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ReadWhole(SpoolFile(n, "eml"), message.raw)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadWhole(SpoolFile(n, "envelope"), message.envelope) &&
         ReadWhole(SpoolFile(n, "parsed"), message.parsed);
}
