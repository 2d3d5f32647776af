/*
 * Reads what a mail server of the test run leaves in its state directory: its address, a mark when
 * it did not start, and three spool files per message, numbered from 1. The static methods put
 * their questions to one shared store, built at first use from SCRIVLO_SMTP_STATE. Nothing is
 * cached, so each call sees what the server has written by then.
 */
#include "SmtpStore.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A path of the build machine as this program opens it: under Wine through drive Z:.
std::string StatePath(const std::string& stateDir, const std::string& name) {
  std::string path = stateDir + "/" + name;
#if defined(_WIN32)
  // With the state directory /tmp/s, "address" becomes Z:\tmp\s\address; the directory must
  // therefore be absolute.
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

}  // namespace

std::string SmtpStore::Path(const std::string& name) const { return StatePath(stateDir_, name); }

namespace {
const SmtpStore& MailTestsServer() {
  static const SmtpStore store(SCRIVLO_SMTP_STATE);
  return store;
}
}  // namespace

bool SmtpStore::Address(std::string& host, std::uint16_t& port) {
  return MailTestsServer().ServerAddress(host, port);
}
int SmtpStore::MessageCount() { return MailTestsServer().StoredCount(); }
bool SmtpStore::Message(int n, StoredMessage& message) {
  return MailTestsServer().Stored(n, message);
}

std::string SmtpStore::Unavailable() const {
  std::string why;
  // The mark counts by its presence; an empty one still yields a reason, since an empty result
  // means that the server started.
  return ReadWhole(Path("unavailable"), why) ? (why.empty() ? "the server did not start" : why)
                                             : "";
}

bool SmtpStore::ServerAddress(std::string& host, std::uint16_t& port) const {
  std::string text;
  if (!ReadWhole(Path("address"), text)) return false;
  std::istringstream fields(text);
  unsigned number = 0;
  // Read as unsigned first: 70000 is refused here, where the cast alone would turn it into 4464.
  if (!(fields >> host >> number) || number == 0 || number > 65535) return false;
  port = static_cast<std::uint16_t>(number);
  return true;
}

int SmtpStore::StoredCount() const {
  int n = 0;
  // Counts up to the first gap: with 1.eml and 3.eml present the result is 1.
  for (std::string bytes; ReadWhole(Path("spool/" + std::to_string(n + 1) + ".eml"), bytes);) ++n;
  return n;
}

bool SmtpStore::Stored(int n, StoredMessage& message) const {
  auto SpoolFile = [&](int i, const char* kind) {
    return Path("spool/" + std::to_string(i) + "." + kind);
  };
  // The server stores a message before it accepts it; the wait covers a slow disk.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ReadWhole(SpoolFile(n, "eml"), message.raw)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadWhole(SpoolFile(n, "envelope"), message.envelope) &&
         ReadWhole(SpoolFile(n, "parsed"), message.parsed);
}
