// The dialogues with a mail server over a link that another part provides: the reading
// of one bounded reply (both dialogues), and submission (EHLO, TLS, sign-in, the
// message). Free of sockets, so that scripted links can play any server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MailErrors.h"

// A connection to the mail server, line by line.
class TMailLink {
 public:
  virtual ~TMailLink() = default;
  // Sends one line and its CR LF; the trace shows `shown` in its place (nothing for
  // an empty `shown`).
  virtual void SendLine(const std::string& line, const std::string& shown) = 0;
  // One line without CR and LF, read by `deadline` within a budget of bytes that it
  // uses up; none when the budget ran out first; empty when the stream ended.
  virtual std::optional<std::string> ReceiveLine(std::int64_t deadline, std::size_t& bytesLeft) = 0;
  virtual bool AtEnd() = 0;
  // The moment by which a reply that starts now must have been read.
  virtual std::int64_t ReplyDeadline() = 0;
  virtual void Trace(const std::string& s, TTraceLevel level) = 0;
  // Starts TLS on the connection and checks the server's certificate for `host`;
  // raises ETcpIpError when either fails.
  virtual void StartTls(const std::string& host) = 0;
  virtual bool Secure() const = 0;
};

// A longer reply ends the send with an error.
constexpr int kMaxReplyLines = 512;
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// How much of a refusal's text its error carries, so that an error box stays readable.
constexpr std::size_t kMaxShownReplyChars = 1000;

struct TReply {
  int Code = 0;
  std::string Text;                // the first line's text
  std::vector<std::string> Texts;  // every line's text after its code
};

// One whole reply, within one deadline and the size limits for all its lines together.
TReply ReadReply(TMailLink& link);
// The server's refusal as an error, its text cut to what an error box shows.
[[noreturn]] void RaiseReply(const TReply& reply);

// Where the sign-in's user and password come from.
class TSignInSource {
 public:
  virtual ~TSignInSource() = default;
  // The user (filled in with a proposal) and password for `host`; false when the
  // person cancelled.
  virtual bool Ask(const std::string& host, std::string& user, std::string& password) = 0;
  // The server refused them: the next send asks again.
  virtual void Refused(const std::string& host, const std::string& user) = 0;
};

struct TSubmission {
  std::string Host;  // as typed: the certificate must be for this name
  bool ImplicitTls = false;
  std::string LocalName;  // what EHLO names the client
  std::string Sender;     // the MAIL FROM address
  std::vector<std::string> Recipients;
  std::vector<std::string_view> Lines;  // the message, as composed (not copied)
};

// Hands one message to a submission server: on a plain connection STARTTLS first (and
// nothing is sent to a server that does not offer it), sign-in only over TLS, then the
// message with the same dot transparency as the plain dialogue. Ends with QUIT.
TReply Submit(TMailLink& link, const TSubmission& message, TSignInSource& signIn);

extern const char* const kNoStartTls;
