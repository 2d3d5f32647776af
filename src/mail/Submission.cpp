#include "Submission.h"

#include <cctype>

#include "MailText.h"
#include "SubmissionText.h"

const char* const kNoStartTls = "The server does not offer STARTTLS; nothing was sent.";

namespace {

std::string Text(int number) { return std::to_string(number); }

TReply Expect(TMailLink& link, int below) {
  TReply reply = ReadReply(link);
  if (reply.Code >= below || reply.Code < 200) RaiseReply(reply);
  return reply;
}

TReply Command(TMailLink& link, const std::string& line, int below = 300) {
  link.SendLine(line, line);
  return Expect(link, below);
}

// EHLO, and what the reply offers.
TCapabilities Hello(TMailLink& link, const std::string& localName) {
  return ParseCapabilities(Command(link, "EHLO " + localName).Texts);
}

// A prompt's letters alone, in lower case: servers write "Username:", "User Name" and
// the like.
std::string PromptWord(std::string_view prompt) {
  std::string word;
  for (const char c : prompt)
    if (std::isalpha(static_cast<unsigned char>(c)))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// AUTH LOGIN: each of the server's prompts, decoded, is answered with what it asks for,
// in whatever order; anything else is cancelled with "*". The last reply.
TReply LogIn(TMailLink& link, const std::string& user, const std::string& password) {
  link.SendLine("AUTH LOGIN", "AUTH LOGIN");
  TReply reply = ReadReply(link);
  bool userSent = false, passwordSent = false;
  while (reply.Code == 334) {
    const std::optional<std::string> prompt = FromBase64(reply.Text);
    const std::string asked = prompt ? PromptWord(*prompt) : std::string();
    const bool asksUser = asked == "username" && !userSent;
    const bool asksPassword = asked == "password" && !passwordSent;
    if (!asksUser && !asksPassword) {
      link.SendLine("*", "*");
      ReadReply(link);
      throw ETcpIpError(
          "The server asked for something other than the user name and the "
          "password while signing in; nothing was sent.");
    }
    std::string response = Base64(asksUser ? user : password);
    link.SendLine(response, "****");
    WipeString(response);
    (asksUser ? userSent : passwordSent) = true;
    reply = ReadReply(link);
  }
  return reply;
}

// AUTH PLAIN, or AUTH LOGIN where PLAIN is not offered. Over TLS only.
void SignIn(TMailLink& link, const TCapabilities& offered, const TSubmission& message,
            TSignInSource& source) {
  if (!link.Secure()) throw ETcpIpError("Signing in without TLS is refused; nothing was sent.");
  if (!offered.AuthPlain && !offered.AuthLogin)
    throw ETcpIpError(
        "The server offers no sign-in that this program knows (PLAIN or LOGIN); nothing was sent.");
  std::string user = message.Sender;
  std::string password;
  struct Wipe {
    std::string& secret;
    ~Wipe() { WipeString(secret); }
  } wipe{password};
  if (!source.Ask(message.Host, user, password)) throw ESignInCancelled();
  TReply reply;
  if (offered.AuthPlain) {
    std::string line = "AUTH PLAIN " + PlainResponse(user, password);
    link.SendLine(line, "AUTH PLAIN ****");
    WipeString(line);
    reply = ReadReply(link);
  } else {
    reply = LogIn(link, user, password);
  }
  if (reply.Code == 235) return;
  // A refused password is forgotten so that the next send asks again; a passing
  // trouble of the server (4xx) leaves it known.
  if (reply.Code == 535) source.Refused(message.Host, user);
  RaiseReply(reply);
}

}  // namespace

TReply ReadReply(TMailLink& link) {
  // One time-out and one size for all the lines together: a server that trickles
  // continuation lines cannot hold the program for longer than one reply's wait.
  const std::int64_t deadline = link.ReplyDeadline();
  std::size_t bytesLeft = kMaxReplyBytes;
  int lines = 0;
  auto nextLine = [&] {
    if (++lines > kMaxReplyLines)
      throw ETcpIpError("The mail server's reply has more than " + Text(kMaxReplyLines) + " lines");
    const std::optional<std::string> line = link.ReceiveLine(deadline, bytesLeft);
    if (!line)
      throw ETcpIpError("The mail server's reply is longer than " +
                        Text(static_cast<int>(kMaxReplyBytes / 1024)) + " KiB");
    link.Trace(*line, tlReply);
    return *line;
  };
  std::string line = nextLine();
  const TReplyLine first = ParseReplyLine(line);
  TReply reply{first.Code, first.Text, {first.Text}};
  while (ReplyContinues(line) && !link.AtEnd()) {
    line = nextLine();
    reply.Texts.push_back(line.size() > 4 ? line.substr(4) : "");
  }
  return reply;
}

void RaiseReply(const TReply& reply) {
  throw EProtocolError("SMTP", static_cast<std::uint16_t>(reply.Code),
                       reply.Text.substr(0, kMaxShownReplyChars));
}

TReply Submit(TMailLink& link, const TSubmission& message, TSignInSource& signIn) {
  if (message.ImplicitTls) link.StartTls(message.Host);
  Expect(link, 300);  // the greeting
  TCapabilities offered = Hello(link, message.LocalName);
  if (!link.Secure()) {
    if (!offered.StartTls) throw ETcpIpError(kNoStartTls);
    Command(link, "STARTTLS");
    link.StartTls(message.Host);
    offered = Hello(link, message.LocalName);
  }
  if (offered.Auth) SignIn(link, offered, message, signIn);

  Command(link, "MAIL FROM: <" + message.Sender + ">");
  // A refused recipient does not stop the message; DATA fails when all were refused.
  for (const std::string& recipient : message.Recipients) {
    const std::string line = "RCPT TO: <" + recipient + ">";
    link.SendLine(line, line);
    ReadReply(link);
  }
  link.SendLine("DATA", "DATA");
  const TReply data = ReadReply(link);
  if (data.Code != 354) RaiseReply(data);
  // The message lines are not traced one by one: a message can have many. One buffer
  // serves them all.
  std::string wire;
  for (const std::string_view line : message.Lines) {
    wire.clear();
    AppendDataLine(wire, line);
    link.SendLine(wire, "");
  }
  link.SendLine(".", ".");
  const TReply accepted = Expect(link, 300);
  link.SendLine("QUIT", "QUIT");
  return accepted;
}
