// An EHLO reply of any bytes, read as one bounded reply and its capabilities taken: no
// crash, a mechanism only with AUTH, STARTTLS only where a line after the first says
// it; and the same bytes as a server field: a host and a port from 1 on, or the error.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Submission.h"
#include "SubmissionText.h"

namespace {

class BytesLink : public TMailLink {
 public:
  explicit BytesLink(std::string bytes) : bytes_(std::move(bytes)) {}
  void SendLine(const std::string&, const std::string&) override {}
  std::optional<std::string> ReceiveLine(std::int64_t, std::size_t& bytesLeft) override {
    std::string line;
    while (at_ < bytes_.size()) {
      if (bytesLeft == 0) return std::nullopt;
      --bytesLeft;
      const char byte = bytes_[at_++];
      if (byte == '\n') return line;
      if (byte != '\r') line += byte;
    }
    return std::string();
  }
  bool AtEnd() override { return at_ >= bytes_.size(); }
  std::int64_t ReplyDeadline() override { return 0; }
  void Trace(const std::string&, TTraceLevel) override {}
  void StartTls(const std::string&) override {}
  bool Secure() const override { return false; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

bool SaysStartTls(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const std::size_t end = text.find_first_of(" \t", i);
  std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "STARTTLS";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BytesLink link(bytes);
  try {
    const TReply reply = ReadReply(link);
    if (reply.Texts.empty() || reply.Texts.size() > static_cast<std::size_t>(kMaxReplyLines))
      std::abort();
    const TCapabilities offered = ParseCapabilities(reply.Texts);
    if ((offered.AuthPlain || offered.AuthLogin) && !offered.Auth) std::abort();
    bool startTls = false;
    for (std::size_t i = 1; i < reply.Texts.size(); ++i) startTls |= SaysStartTls(reply.Texts[i]);
    if (startTls != offered.StartTls) std::abort();
  } catch (const Exception&) {
    // a reply without a code, or over its bounds
  }
  try {
    const TServerField field = ParseServerField(bytes);
    if (field.Port == 0 || field.Host.find(':') != std::string::npos) std::abort();
  } catch (const ETcpIpError&) {
    if (bytes.find(':') == std::string::npos) std::abort();
  }
  return 0;
}
