// Submission's portable part: the server field's port, the capabilities of an EHLO
// reply, the sign-in's encodings, and the dialogue against scripted servers.
#include <gtest/gtest.h>

#include <deque>

#include "Expect.h"
#include "MailFixtures.h"
#include "Submission.h"
#include "SubmissionText.h"

namespace {

using Lines = std::vector<std::string>;

// Two tables drive this: texts that split into host and port, and texts that must be refused.
// Without a colon the port is 25. Leading zeros are allowed, so "h:00587" gives 587, and 1 and
// 65535 are both inside the range.
TEST(ServerField, APortAfterTheColonIsANumberFrom1To65535) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } good[] = {
      {"mail.example", "mail.example", 25},
      {"mail.example:587", "mail.example", 587},
      {"10.0.0.1:465", "10.0.0.1", 465},
      {"h:25", "h", 25},
      {"h:00587", "h", 587},
      {"h:1", "h", 1},
      {"h:65535", "h", 65535},
      {"", "", 25},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    const TServerField field = ParseServerField(c.text);
    EXPECT_EQ(field.Host, c.host);
    EXPECT_EQ(field.Port, c.port);
  }
  // The refused texts sit at the edges of the parse: no digits after the colon, zero however many
  // digits it has, a sign, a space, trailing letters and a second colon. 4294967297 is 2^32 + 1,
  // which would wrap to the valid port 1 in 32-bit arithmetic, so the range has to be checked
  // before the number is narrowed.
  for (const char* text : {"host:", "host:0", "host:99999", "host:x", "host:65536", "host:-1",
                           "host:5x", "host: 25", "host:1:2", "host:000000", "host:4294967297"}) {
    SCOPED_TRACE(text);
    // The error quotes the whole field as it was typed, host included, and not just the part after
    // the colon.
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { ParseServerField(text); }),
              "The port of the SMTP server \"" + std::string(text) +
                  "\" must be a number from 1 to 65535");
  }
}

TEST(Capabilities, KeywordsInAnyCaseOnEveryLineButTheFirst) {
  const struct {
    Lines texts;
    // `auth` is separate from `plain` and `login` because a bare AUTH, or one with other
    // mechanisms, still counts as an offer. Submit relies on the difference: without AUTH it sends
    // the message with no sign-in, while AUTH without PLAIN or LOGIN is an error.
    bool startTls, auth, plain, login;
  } cases[] = {
      {{"mx.example greets you", "SIZE 1000", "STARTTLS", "AUTH PLAIN LOGIN"}, 1, 1, 1, 1},
      {{"mx.example", "starttls", "auth login cram-md5"}, 1, 1, 0, 1},
      {{"mx.example", "Auth=Plain"}, 0, 1, 1, 0},
      {{"mx.example", "AUTH"}, 0, 1, 0, 0},
      {{"mx.example", "AUTH CRAM-MD5  XOAUTH2"}, 0, 1, 0, 0},
      // The first line names the server: a server called STARTTLS offers nothing.
      {{"STARTTLS AUTH PLAIN"}, 0, 0, 0, 0},
      {{"mx.example", "STARTTLSX", "AUTHX PLAIN", "8BITMIME PLAIN"}, 0, 0, 0, 0},
      {{"mx.example", "", "  STARTTLS\t", "\tAUTH\tPLAIN"}, 1, 1, 1, 0},
      {{}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.texts));
    const TCapabilities offered = ParseCapabilities(c.texts);
    EXPECT_EQ(offered.StartTls, c.startTls);
    EXPECT_EQ(offered.Auth, c.auth);
    EXPECT_EQ(offered.AuthPlain, c.plain);
    EXPECT_EQ(offered.AuthLogin, c.login);
  }
}

TEST(SignInEncodings, Base64AndThePlainResponse) {
  // The last vector states its length, since its middle byte is a NUL that would end a C string
  // after one byte. Its encoding also covers "/" and "+", the two symbols that are neither letters
  // nor digits.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64(bytes), text);
    EXPECT_EQ(FromBase64(text), bytes);
  }
  // Three ways to be no base 64: a character outside the alphabet (the colon), data after the
  // padding, and three padding characters. The prompts of AUTH LOGIN depend on this, as a server
  // may send "334 Username:" unencoded.
  for (const char* notBase64 : {"Username:", "Zg==Zg", "Z==="}) EXPECT_FALSE(FromBase64(notBase64));
  // The encoded bytes are a NUL, the user, a NUL and the password. Nothing stands before the first
  // NUL, which is why the text starts with "AH" and not with the user's first letter.
  EXPECT_EQ(PlainResponse("tim", "tanstaaftanstaaf"), "AHRpbQB0YW5zdGFhZnRhbnN0YWFm");
  std::string secret = "letmein";
  WipeString(secret);
  EXPECT_TRUE(secret.empty());
}

// A server as a script: each step's reply is given when a line starting with its
// trigger is sent (the greeting's trigger is empty and comes first). Lines between
// triggers (the message) are only recorded.
class ScriptedLink : public TMailLink {
 public:
  // The trigger is compared with the start of a sent line, so "AUTH" also matches "AUTH PLAIN ..."
  // with its response. Reply lines are written without their line ends.
  struct Step {
    std::string trigger;
    Lines reply;
  };
  // Playing the empty line here queues the greeting before Submit first reads. A first step with a
  // trigger that is not empty would stay pending, and the first read would then find the
  // connection ended.
  explicit ScriptedLink(std::vector<Step> script) : script_(std::move(script)) { Next(""); }

  // `line` is what goes to the server and `shown` is what the trace may hold. The caller does the
  // masking, so the tests compare `sent` with `trace` to see that a secret is in the first and not
  // in the second. An empty `shown` leaves no trace entry, as for the message's lines.
  void SendLine(const std::string& line, const std::string& shown) override {
    sent.push_back(line);
    if (!shown.empty()) trace.push_back(shown);
    Next(line);
  }
  // There are three outcomes: a line, nullopt when the line does not fit into `bytesLeft`, and an
  // empty line once the script has nothing more to say. The deadline is ignored, since a reply is
  // either queued already or will not come.
  std::optional<std::string> ReceiveLine(std::int64_t, std::size_t& bytesLeft) override {
    if (incoming_.empty()) {
      // An exhausted script plays a connection that the server has closed. The flag is set by this
      // read and not before, so AtEnd stays false until the caller has run into the end.
      ended_ = true;
      return std::string();
    }
    const std::string line = incoming_.front();
    // The 2 counts the CR and LF that the script leaves out, so the budget is charged as it would
    // be for bytes on the wire. A line of 10 characters needs 12. One that does not fit stays in
    // the queue and sets the budget to 0.
    if (line.size() + 2 > bytesLeft) {
      bytesLeft = 0;
      return std::nullopt;
    }
    bytesLeft -= line.size() + 2;
    incoming_.pop_front();
    return line;
  }
  bool AtEnd() override { return ended_ && incoming_.empty(); }
  std::int64_t ReplyDeadline() override { return 0; }
  // Keeps the reply lines alone; text traced at other levels is dropped here, and commands reach
  // `trace` through SendLine.
  void Trace(const std::string& s, TTraceLevel level) override {
    if (level == tlReply) replies.push_back(s);
  }
  void StartTls(const std::string& host) override {
    // The marker goes among the sent lines so that a test can check where the handshake falls
    // between the commands. It is recorded before a failure is thrown, so a failed handshake shows
    // in `sent` as well, while Secure stays false.
    sent.push_back("<TLS " + host + ">");
    if (!tlsFailure.empty()) throw ETcpIpError(tlsFailure);
    secure_ = true;
  }
  bool Secure() const override { return secure_; }

  Lines sent, trace, replies;
  // When this is not empty, StartTls throws ETcpIpError with this text instead of turning the link
  // secure. It has to be set before Submit runs.
  std::string tlsFailure;

 private:
  void Next(const std::string& line) {
    // Just the current step is looked at, so steps fire in script order and two steps may share a
    // trigger, as both EHLO steps do. A line that does not match leaves the script where it is and
    // queues nothing.
    if (step_ < script_.size() && line.rfind(script_[step_].trigger, 0) == 0) {
      for (const std::string& reply : script_[step_].reply) incoming_.push_back(reply);
      ++step_;
    }
  }
  std::vector<Step> script_;
  std::size_t step_ = 0;
  std::deque<std::string> incoming_;
  bool ended_ = false;
  bool secure_ = false;
};

// AUTH is offered here before TLS is up. The expected lines then prove that the sign-in waits for
// the handshake and for the second EHLO.
const Lines kEhloPlain = {"250-mx.example hello", "250-AUTH PLAIN LOGIN", "250 STARTTLS"};
// The reply after the handshake writes its keyword in lower case and no longer lists STARTTLS, so
// the capabilities must be parsed afresh and without regard to case.
const Lines kEhloTls = {"250-mx.example hello", "250-auth plain login", "250 SIZE 100"};

// The steps of a server on 587 from the greeting to the sign-in's acceptance.
std::vector<ScriptedLink::Step> UpToSignIn(Lines tlsEhlo = kEhloTls) {
  // The order of the steps tells the two EHLO replies apart. The AUTH step must stay last: the
  // failure cases swap its reply through steps.back().
  return {{"", {"220 mx.example ready"}},
          {"EHLO", kEhloPlain},
          {"STARTTLS", {"220 go ahead"}},
          {"EHLO", std::move(tlsEhlo)},
          {"AUTH", {"235 2.7.0 accepted"}}};
}

std::vector<ScriptedLink::Step> Then(std::vector<ScriptedLink::Step> a,
                                     const std::vector<ScriptedLink::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The second recipient is refused with 550 and DATA still follows, so one accepted recipient is
// enough for the message to go out.
const std::vector<ScriptedLink::Step> kMessageAccepted = {
    {"MAIL", {"250 ok"}},       {"RCPT", {"250 ok"}},       {"RCPT", {"550 no such user"}},
    {"DATA", {"354 go ahead"}}, {".", {"250 queued as 7"}}, {"QUIT", {"221 bye"}}};

TSubmission Message(bool implicitTls = false) {
  TSubmission m;
  m.Host = "mx.example";
  m.ImplicitTls = implicitTls;
  m.LocalName = "pc.local";
  m.Sender = "anna@a.example";
  m.Recipients = {"bob@b.example", "nobody@b.example"};
  // The third and fourth lines start with a dot and so must gain one on the way: "." becomes ".."
  // and "..x" becomes "...x". Unchanged, the "." would end the message before "body".
  m.Lines = {"Subject: s", "", ".", "..x", "body"};
  return m;
}

const Lines kMessageSent = {"MAIL FROM: <anna@a.example>",
                            "RCPT TO: <bob@b.example>",
                            "RCPT TO: <nobody@b.example>",
                            "DATA",
                            "Subject: s",
                            "",
                            "..",
                            "...x",
                            "body",
                            ".",
                            "QUIT"};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SubmissionDialogue, StartTlsThenSignInOverTlsThenTheMessage) {
  ScriptedLink link(Then(UpToSignIn(), kMessageAccepted));
  ScriptedSignIn signIn;
  // Submit returns the server's answer to the end of the message and not the one to QUIT, split
  // into the code 250 and the text after it.
  const TReply accepted = Submit(link, Message(), signIn);
  EXPECT_EQ(accepted.Code, 250);
  EXPECT_EQ(accepted.Text, "queued as 7");
  const std::string plain = PlainResponse("anna@a.example", "s3cret");
  // AUTH comes after the second EHLO although the first reply already offered it, and the
  // handshake lies between STARTTLS and that EHLO.
  EXPECT_EQ(link.sent, Join({"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local",
                             "AUTH PLAIN " + plain},
                            kMessageSent));
  // ScriptedSignIn notes each question as the host, a space and the user; the user is the
  // message's sender address.
  EXPECT_EQ(signIn.asked, Lines{"mx.example anna@a.example"});
  // The trace shows the sign-in without its secret, and not the message's lines.
  EXPECT_EQ(link.trace, Lines({"EHLO pc.local", "STARTTLS", "EHLO pc.local", "AUTH PLAIN ****",
                               "MAIL FROM: <anna@a.example>", "RCPT TO: <bob@b.example>",
                               "RCPT TO: <nobody@b.example>", "DATA", ".", "QUIT"}));
  // Every line of every reply was read and traced, the multi-line EHLO included.
  EXPECT_EQ(link.replies.size(), 14u);
}

TEST(SubmissionDialogue, LoginWhenPlainIsNotOfferedAndTlsFromTheFirstByte) {
  // The script has no STARTTLS step because TLS is up before the greeting is read. The two long
  // triggers are the base 64 of the sender's address and of the password, so the script moves on
  // only if each is sent in its turn.
  ScriptedLink link(Then({{"", {"220 mx.example ready"}},
                          {"EHLO", {"250-mx.example", "250 AUTH LOGIN"}},
                          {"AUTH LOGIN", {"334 VXNlcm5hbWU6"}},
                          {"YW5uYUBhLmV4YW1wbGU=", {"334 UGFzc3dvcmQ6"}},
                          {"czNjcmV0", {"235 ok"}}},
                         kMessageAccepted));
  ScriptedSignIn signIn;
  Submit(link, Message(true), signIn);
  EXPECT_EQ(link.sent, Join({"<TLS mx.example>", "EHLO pc.local", "AUTH LOGIN",
                             "YW5uYUBhLmV4YW1wbGU=", "czNjcmV0"},
                            kMessageSent));
  // The handshake marker is in `sent` and not in `trace`, so the first four traced lines run from
  // EHLO to the two answers. Both answers are masked, the user name as well as the password.
  EXPECT_EQ(Lines(link.trace.begin(), link.trace.begin() + 4),
            Lines({"EHLO pc.local", "AUTH LOGIN", "****", "****"}));
}

// AUTH LOGIN answers what each prompt asks for, in the server's order; a prompt for
// anything else is cancelled with "*" and nothing is sent.
TEST(SubmissionDialogue, LoginAnswersThePromptsInTheirOrderAndCancelsAnythingElse) {
  // Encoded once, as each serves both as a trigger in the script and as an expected answer.
  const std::string user = Base64("anna@a.example"), password = Base64("s3cret");
  const std::string askUser = "334 " + Base64("Username:"),
                    askPassword = "334 " + Base64("Password:");
  const std::string odd =
      "The server asked for something other than the user name and the "
      "password while signing in; nothing was sent.";
  // In "prompts written otherwise" the length 10 keeps the NUL after the nine characters of "User
  // Name", so a prompt is recognised despite its case, an inner space and a trailing NUL. "A third
  // prompt" shows that having answered both questions does not excuse an unknown one.
  const struct {
    const char* name;
    std::vector<ScriptedLink::Step> prompts;  // after AUTH LOGIN
    Lines answers;                            // the lines sent after AUTH LOGIN
    std::string error;                        // empty: signed in, the message follows
  } cases[] = {
      {"user first",
       {{"AUTH LOGIN", {askUser}}, {user, {askPassword}}, {password, {"235 ok"}}},
       {user, password},
       ""},
      {"password first",
       {{"AUTH LOGIN", {askPassword}}, {password, {askUser}}, {user, {"235 ok"}}},
       {password, user},
       ""},
      {"prompts written otherwise",
       {{"AUTH LOGIN", {"334 " + Base64(std::string("User Name\0", 10))}},
        {user, {"334 " + Base64("password:")}},
        {password, {"235 ok"}}},
       {user, password},
       ""},
      {"a third prompt",
       {{"AUTH LOGIN", {askUser}},
        {user, {askPassword}},
        {password, {"334 " + Base64("One more:")}},
        {"*", {"501 cancelled"}}},
       {user, password, "*"},
       odd},
      {"a prompt that is no base 64",
       {{"AUTH LOGIN", {"334 Username:"}}, {"*", {"501 cancelled"}}},
       {"*"},
       odd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedLink::Step> steps = {{"", {"220 mx.example ready"}},
                                             {"EHLO", {"250-mx.example", "250 AUTH LOGIN"}}};
    steps.insert(steps.end(), c.prompts.begin(), c.prompts.end());
    // The steps for an accepted message are added to the failing cases too. If the dialogue went
    // on after its "*", MAIL would be answered and the extra lines would show up in `sent`.
    ScriptedLink link(Then(steps, kMessageAccepted));
    ScriptedSignIn signIn;
    const Lines start = {"<TLS mx.example>", "EHLO pc.local", "AUTH LOGIN"};
    if (c.error.empty()) {
      Submit(link, Message(true), signIn);
      EXPECT_EQ(link.sent, Join(Join(start, c.answers), kMessageSent));
    } else {
      EXPECT_EQ(MessageOf<ETcpIpError>([&] { Submit(link, Message(true), signIn); }), c.error);
      EXPECT_EQ(link.sent, Join(start, c.answers));
    }
    // Cancelling over an odd prompt says nothing about the password, so the sign-in is not told
    // that it was refused.
    EXPECT_TRUE(signIn.refused.empty());
  }
}

TEST(SubmissionDialogue, AServerWithoutAuthGetsTheMessageWithoutASignIn) {
  // Neither EHLO reply lists AUTH, so the dialogue goes from the second EHLO straight to MAIL. An
  // AUTH line with unknown mechanisms would end in an error instead, as the failure cases show.
  ScriptedLink link(Then({{"", {"220 ready"}},
                          {"EHLO", {"250-mx.example", "250 STARTTLS"}},
                          {"STARTTLS", {"220 go"}},
                          {"EHLO", {"250-mx.example", "250 8BITMIME"}}},
                         kMessageAccepted));
  ScriptedSignIn signIn;
  Submit(link, Message(), signIn);
  EXPECT_TRUE(signIn.asked.empty());
  EXPECT_EQ(link.sent,
            Join({"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local"}, kMessageSent));
}

// Each way the dialogue stops before the message: its error, and the lines sent.
TEST(SubmissionDialogue, FailuresBeforeTheMessageSendNoneOfIt) {
  const auto tlsBroken = [] {
    ScriptedLink link(UpToSignIn());
    link.tlsFailure =
        "The server's certificate is not trusted: it has expired or is not yet valid.";
    return link;
  };
  const struct {
    const char* name;
    // A function rather than a finished link, because playing a dialogue uses the script up and
    // one case needs `tlsFailure` set after construction.
    std::function<ScriptedLink()> server;
    bool cancel;
    std::string error;
    Lines sent;
    Lines refused;
  } cases[] = {
      {"no STARTTLS offered",
       [] {
         // AUTH PLAIN is on offer in clear here, and still neither the sign-in nor the message is
         // sent without TLS.
         return ScriptedLink({{"", {"220 ready"}}, {"EHLO", {"250-mx.example", "250 AUTH PLAIN"}}});
       },
       false,
       "The server does not offer STARTTLS; nothing was sent.",
       {"EHLO pc.local"},
       {}},
      {"STARTTLS refused",
       [] {
         // The error is the server's text with the reply code 454 taken off.
         return ScriptedLink({{"", {"220 ready"}},
                              {"EHLO", kEhloPlain},
                              {"STARTTLS", {"454 4.7.0 TLS not available now"}}});
       },
       false,
       "4.7.0 TLS not available now",
       {"EHLO pc.local", "STARTTLS"},
       {}},
      {"the certificate fails",
       tlsBroken,
       false,
       "The server's certificate is not trusted: it has expired or is not yet valid.",
       {"EHLO pc.local", "STARTTLS", "<TLS mx.example>"},
       {}},
      {"no sign-in that the program knows",
       [] {
         return ScriptedLink(UpToSignIn({"250-mx.example", "250 AUTH CRAM-MD5"}));
       },
       false,
       "The server offers no sign-in that this program knows (PLAIN or LOGIN); nothing was sent.",
       {"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local"},
       {}},
      {"the password refused",
       [] {
         // A 535 refuses the credentials themselves, so this is the one case that expects an entry
         // in `refused`.
         auto steps = UpToSignIn();
         steps.back().reply = {"535 5.7.8 Authentication credentials invalid"};
         return ScriptedLink(steps);
       },
       false,
       "5.7.8 Authentication credentials invalid",
       {"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local",
        "AUTH PLAIN " + PlainResponse("anna@a.example", "s3cret")},
       {"mx.example anna@a.example"}},
      {"a passing trouble at the sign-in: the password stays known",
       [] {
         // A 454 ends the dialogue just as 535 does but leaves `refused` empty: the password may
         // well be right, and the user should not have to type it again.
         auto steps = UpToSignIn();
         steps.back().reply = {"454 4.7.0 Temporary authentication failure"};
         return ScriptedLink(steps);
       },
       false,
       "4.7.0 Temporary authentication failure",
       {"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local",
        "AUTH PLAIN " + PlainResponse("anna@a.example", "s3cret")},
       {}},
      {"the greeting refuses",
       [] {
         return ScriptedLink(std::vector<ScriptedLink::Step>{{"", {"554 go away"}}});
       },
       false,
       "go away",
       {},
       {}},
      {"the connection ends after EHLO",
       [] {
         // The script ends after the greeting, so the read after EHLO gives an empty line. That
         // line has no reply code to convert, and the error is therefore the one of the failed
         // number conversion.
         return ScriptedLink(std::vector<ScriptedLink::Step>{{"", {"220 ready"}}});
       },
       false,
       "'' is not a valid integer value",
       {"EHLO pc.local"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink link = c.server();
    ScriptedSignIn signIn;
    signIn.cancel = c.cancel;
    try {
      Submit(link, Message(), signIn);
      // Reached when Submit returns normally. Without it, a case that wrongly succeeds would skip
      // the comparison of the error.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // The cases raise different exception classes, so the common base is caught and just the
      // text is compared.
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_EQ(link.sent, c.sent);
    EXPECT_EQ(signIn.refused, c.refused);
  }
}

TEST(SubmissionDialogue, CancelAtTheSignInSendsNoSignInAndNoMessage) {
  ScriptedLink link(UpToSignIn());
  ScriptedSignIn signIn;
  signIn.cancel = true;
  EXPECT_EQ(MessageOf<ESignInCancelled>([&] { Submit(link, Message(), signIn); }),
            "Sign-in cancelled");
  // The lines stop at the second EHLO: the question is put to the user before anything of AUTH is
  // sent, and a cancel adds no further command.
  EXPECT_EQ(link.sent, Lines({"EHLO pc.local", "STARTTLS", "<TLS mx.example>", "EHLO pc.local"}));
}

TEST(SubmissionDialogue, EveryReplyIsBoundedAsOnPort25) {
  // Each of these lines has the "-" that announces another one, so the reply is still open when
  // the limit of 512 lines is passed by one.
  Lines tooMany(kMaxReplyLines + 1, "250-x");
  // The first line alone breaks the limit: with "250-" and the two bytes for its line end it costs
  // kMaxReplyBytes + 6, so ReceiveLine answers nullopt.
  Lines tooLong = {"250-" + std::string(kMaxReplyBytes, 'x'), "250 end"};
  const std::pair<Lines, std::string> cases[] = {
      {tooMany, "The mail server's reply has more than 512 lines"},
      {tooLong, "The mail server's reply is longer than 64 KiB"},
  };
  for (const auto& [reply, error] : cases) {
    ScriptedLink link({{"", {"220 ready"}}, {"EHLO", reply}});
    ScriptedSignIn signIn;
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { Submit(link, Message(), signIn); }), error);
    EXPECT_EQ(link.sent, Lines{"EHLO pc.local"});
  }
  // 512 lines of up to 64 KiB together are one reply.
  Lines most(kMaxReplyLines - 1, "250-x");
  // This makes 511 + 1 = 512 lines, exactly the limit. With STARTTLS on the last of them, the
  // error "not now" can come up only if the reply was read to its end.
  most.push_back("250 STARTTLS");
  ScriptedLink link({{"", {"220 ready"}}, {"EHLO", most}, {"STARTTLS", {"454 not now"}}});
  ScriptedSignIn signIn;
  EXPECT_EQ(MessageOf<EProtocolError>([&] { Submit(link, Message(), signIn); }), "not now");
}

TEST(SubmissionDialogue, DataRefusedOrTheMessageRefusedRaisesTheServersText) {
  // An empty `end` marks the case where DATA itself is refused: 250 is a success code, but DATA
  // needs 354 before the message may follow.
  for (const auto& [data, end, error] : {std::tuple{"250 no thanks", "", "no thanks"},
                                         std::tuple{"354 go", "552 too big", "too big"}}) {
    auto steps = UpToSignIn();
    steps.push_back({"MAIL", {"250 ok"}});
    steps.push_back({"RCPT", {"250 ok"}});
    steps.push_back({"RCPT", {"250 ok"}});
    steps.push_back({"DATA", {data}});
    if (*end) steps.push_back({".", {end}});
    ScriptedLink link(steps);
    ScriptedSignIn signIn;
    EXPECT_EQ(MessageOf<EProtocolError>([&] { Submit(link, Message(), signIn); }), error);
    // After a refusal the error is raised at once, without a QUIT to the server.
    EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "QUIT"), 0);
  }
}

}  // namespace
