// Message composition and sending, against the real SMTP server of the test run
// (tests/support/smtp-server): what it stores is exactly the composed message.
#include <gtest/gtest.h>

#include <memory>

#include "Expect.h"
#include "MailFixtures.h"
#include "ScriptedServer.h"
#include "SmtpStore.h"
#include "tcpip.h"

namespace {

using Lines = std::vector<std::string>;

// The list is cleared first, so the lines replace what SetUp put there, such as the default
// recipient. `{""}` leaves a list holding one empty line, which is not the same as an empty list.
void SetLines(TStrings& list, const Lines& lines) {
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

// The last line gets its line end too: `{"a", "b"}` gives "a\r\nb\r\n", `{""}` gives a bare "\r\n"
// and an empty list gives nothing.
std::string CrLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The line ends of StoredMessage's `envelope` and of the headers in `parsed`; `raw` and the body
// inside `parsed` use CrLf instead.
std::string Lf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each test gets a new fixture, with an unopened connection aimed at the real server and a mail
// that needs no more than Execute to be sent. Members are destroyed in reverse order, so `owner`
// takes the components down while `log` and the fixed clock still exist. Keep that order: the
// trace procedure set in SetUp holds a pointer to `log`.
class Mail : public ::testing::Test {
 protected:
  void SetUp() override {
    // Host and port stay in members so that a test which points `smtp` elsewhere can come back to
    // the real server. If this assertion fails, the test body does not run.
    ASSERT_TRUE(SmtpStore::Address(serverHost, serverPort))
        << "the SMTP server of the test run is not running (run the tests with ctest)";
    smtp.SetHostname(serverHost);
    smtp.SetPort(serverPort);
    SetReceiveTimeout(smtp, 10000);
    smtp.OnTrace = log.Proc();
    mail.SetSMTP(&smtp);
    mail.SetFrom("Anna <anna@a.example>");
    mail.Recipients().Add("bob@b.example");
  }

  // Sends the mail and gives what the server stored for it.
  StoredMessage SendAndFetch() {
    // The count is taken before sending, so the new message is number before + 1: with 4 stored,
    // number 5 is fetched. This holds as long as nothing else sends to the same server in between.
    const int before = SmtpStore::MessageCount();
    mail.Execute();
    StoredMessage message;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns one. On failure the caller gets the message as it stands and its own
    // comparisons fail as well.
    EXPECT_TRUE(SmtpStore::Message(before + 1, message)) << "the server stored no message";
    return message;
  }

  // A mail through `smtp` with all it needs to be sent.
  std::unique_ptr<T_Mail> MailReadyToSend() {
    // Made without an owner, so the unique_ptr alone deletes it. It shares the fixture's `smtp`,
    // so port changes and the trace log apply to it too.
    auto other = std::make_unique<T_Mail>(nullptr);
    other->SetSMTP(&smtp);
    other->SetFrom("a@a.example");
    other->Recipients().Add("b@b.example");
    return other;
  }

  // The first header lines of every message sent at the fixed moment.
  Lines Top(const std::string& subject) const {
    // From is read from `mail` at the time of the call, so a test sets it before asking for the
    // expected lines. The zone comes from the machine running the test, while the number in the
    // Message-ID is the same in every zone.
    return {"From: " + mail.From(), "Message-ID: <897037388@" + LocalHostName() + ">",
            "Date: Fri, 5 Jun 1998 09:03:07 " + ZoneText(), "Subject: " + subject};
  }

  // The same as the server's email package reads them: the Date as an ISO moment.
  Lines ParsedTop(const std::string& subject) const {
    const std::string zone = ZoneText();
    // "+0200" becomes "+02" + ":" + "00". "GMT" has no digits to split and would come out as
    // "GMT:", so it is handled apart.
    const std::string iso = zone == "GMT" ? "+00:00" : zone.substr(0, 3) + ":" + zone.substr(3);
    Lines top = Top(subject);
    // Index 2 is the Date line in the order Top gives; a change of order there must be followed
    // here.
    top[2] = "Date: 1998-06-05T09:03:07" + iso;
    return top;
  }

  std::string serverHost;
  std::uint16_t serverPort = 0;
  // Set before the components are made and given back after they are gone, so whatever they read
  // from LocalClock is this moment.
  FixedClock clock{{1998, 6, 5, 9, 3, 7, 600}};
  TraceLog log;
  // The owner destroys both components, as the mail dialog does.
  TComponent owner{nullptr};
  T_SMTP& smtp = *new T_SMTP(&owner);
  T_Mail& mail = *new T_Mail(&owner);
};

TEST_F(Mail, TheServerStoresExactlyTheComposedMessage) {
  SetLines(mail.CC(), {"Carl <carl@c.example>", "dora@d.example, eve@e.example"});
  SetLines(mail.BCC(), {"fred@f.example"});
  mail.SetSubject("Notes of today");
  mail.SetReferences("<earlier@a.example>");
  mail.SetReplyTo("anna@reply.example");
  SetLines(mail.Header(), {"X-Notes: scrivlo"});
  // Four of these lines begin with a dot. SMTP ends the message at a line holding a single dot, so
  // the sender doubles a leading dot and the server takes one off; the comparison below fails if
  // either "." ends the text early or ".." arrives with the wrong number of dots.
  const Lines body = {"first line", ".",          "..",        ". space", ".dot",
                      "",           "  indented", "tab\there", "last"};
  SetLines(mail.Body(), body);

  const StoredMessage stored = SendAndFetch();
  // One CC line per list entry, so the entry with two addresses stays a single header line
  // although it gives two RCPT commands.
  const Lines rest = {"To: bob@b.example",
                      "CC: Carl <carl@c.example>",
                      "CC: dora@d.example, eve@e.example",
                      "References: <earlier@a.example>",
                      "Reply-To: anna@reply.example",
                      "X-Notes: scrivlo"};
  EXPECT_EQ(stored.raw, CrLf(Top("Notes of today")) + CrLf(rest) + "\r\n" + CrLf(body));
  EXPECT_EQ(stored.envelope,
            Lf({"MAIL FROM:anna@a.example", "RCPT TO:bob@b.example", "RCPT TO:carl@c.example",
                "RCPT TO:dora@d.example", "RCPT TO:eve@e.example", "RCPT TO:fred@f.example"}));
  // Python's email package reads it without a defect, with the same headers and body.
  EXPECT_EQ(stored.parsed, "defects: 0\nmultipart: 0\n" + Lf(ParsedTop("Notes of today")) +
                               Lf(rest) + "\n" + CrLf(body));
  // The BCC address appears in the envelope above but nowhere in the message itself.
  EXPECT_EQ(stored.raw.find("fred"), std::string::npos);

  // Between sends no lines are kept, and the borrowed envelope sender is given back.
  EXPECT_EQ(mail.ComposedLines().Count(), 0);
  EXPECT_EQ(smtp.EnvelopeSender(), "");
  // Execute leaves the connection open after a successful send.
  EXPECT_TRUE(smtp.IsOpen());
}

// Text beyond ASCII goes out as UTF-8 in quoted-printable (7-bit on every server), its
// header values as encoded words; the email package, strict, gives every text back.
TEST_F(Mail, TextBeyondAsciiArrivesAsTheReaderGivesItBack) {
  const std::string from = "J\xC3\xB6rg M\xC3\xBCller <joerg@a.example>";
  // The literal is split before the "e" because a hex escape takes in as many hex digits as
  // follow: "\x9Fe" would be read as one number too large for a char.
  const std::string subject =
      "Notizen \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
      "\xF0\x9F\x98\x80 and some more words to make the subject longer than one line";
  mail.SetFrom(from);
  mail.SetSubject(subject);
  SetLines(mail.Recipients(), {"Bj\xC3\xB6rn <bob@b.example>"});
  // Lines that quoted-printable has to treat specially: an "=" sign, a space at the end of a line,
  // and a line of 202 bytes, which exceeds the 76 characters allowed and must be broken softly and
  // joined again by the reader.
  const Lines body = {"caf\xC3\xA9 \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
                      ".",
                      ". \xC3\xA9",
                      "a=b ends in a space ",
                      "",
                      std::string(100, 'x') + "\xC3\xA9" + std::string(100, 'y'),
                      "last"};
  SetLines(mail.Body(), body);
  const StoredMessage stored = SendAndFetch();
  // As a signed char, a byte from 0x80 up is negative, so this finds whatever is not 7-bit whether
  // or not plain char is signed.
  for (const char c : stored.raw) ASSERT_GE(static_cast<signed char>(c), 0) << "7-bit";
  EXPECT_NE(stored.raw.find("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"),
            std::string::npos);
  Lines parsedTop = ParsedTop(subject);
  parsedTop[0] = "From: " + from;
  EXPECT_EQ(stored.parsed, "defects: 0\nmultipart: 0\n" + Lf(parsedTop) +
                               Lf({"To: Bj\xC3\xB6rn <bob@b.example>", "MIME-Version: 1.0",
                                   "Content-Type: text/plain; charset=\"utf-8\"",
                                   "Content-Transfer-Encoding: quoted-printable"}) +
                               "\n" + CrLf(body));
  EXPECT_EQ(stored.envelope, Lf({"MAIL FROM:joerg@a.example", "RCPT TO:bob@b.example"}));
}

// Neither dialogue can carry an address beyond ASCII: refused before anything is sent.
TEST_F(Mail, AnAddressBeyondAsciiIsRefusedBeforeAnythingIsSent) {
  for (const bool inFrom : {true, false}) {
    SCOPED_TRACE(inFrom ? "From" : "To");
    const std::string address = "j\xC3\xB6rg@a.example";
    if (inFrom)
      mail.SetFrom(address);
    else
      SetLines(mail.Recipients(), {address});
    const int before = SmtpStore::MessageCount();
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { mail.Execute(); }),
              "The mail address \"" + address +
                  "\" holds characters beyond ASCII, which the mail server cannot take; nothing "
                  "was sent.");
    // The refusal comes before the connection is opened, not merely before the message is sent.
    EXPECT_FALSE(smtp.IsOpen());
    EXPECT_EQ(SmtpStore::MessageCount(), before);
    // Both fields are put back, so the second pass has its bad address in To alone and cannot pass
    // because of the From left by the first.
    mail.SetFrom("Anna <anna@a.example>");
    SetLines(mail.Recipients(), {"bob@b.example"});
  }
}

// The subject line is then "Subject: " with its trailing space, and the message ends right after
// the empty line that closes the headers.
TEST_F(Mail, AnEmptySubjectAndAnEmptyBodyStillGiveTheSubjectLineAndTheEmptyLine) {
  const StoredMessage stored = SendAndFetch();
  EXPECT_EQ(stored.raw, CrLf(Top("")) + "To: bob@b.example\r\n\r\n");
  EXPECT_EQ(stored.parsed,
            "defects: 0\nmultipart: 0\n" + Lf(ParsedTop("")) + "To: bob@b.example\n\n");
}

TEST_F(Mail, ASenderSuppliesMailFromAndTheDisclosedListHidesTheRecipients) {
  mail.SetSender("Office <office@o.example>");
  // A single entry with two addresses separated by a space gives two recipients, as the envelope
  // below shows.
  mail.Recipients().Add("carl@c.example dora@d.example");
  mail.SetDisclose_Receipts(true);
  SetLines(mail.CC(), {"eve@e.example"});
  SetLines(mail.Body(), {"text"});
  const StoredMessage stored = SendAndFetch();
  Lines expected = Top("");
  // The fixed text replaces the To addresses, but the CC line stays visible. The empty string is
  // the line between headers and body.
  for (const char* line : {"To: disclosed recipients list", "CC: eve@e.example",
                           "Sender: Office <office@o.example>", "", "text"})
    expected.push_back(line);
  EXPECT_EQ(stored.raw, CrLf(expected));
  EXPECT_EQ(stored.envelope,
            Lf({"MAIL FROM:office@o.example", "RCPT TO:bob@b.example", "RCPT TO:carl@c.example",
                "RCPT TO:dora@d.example", "RCPT TO:eve@e.example"}));
}

TEST_F(Mail, AnEnvelopeSenderSetBeforehandIsUsedAndKept) {
  smtp.SetEnvelopeSender("Boss <boss@b.example>");
  const StoredMessage stored = SendAndFetch();
  EXPECT_EQ(stored.envelope, Lf({"MAIL FROM:boss@b.example", "RCPT TO:bob@b.example"}));
  // rfind with position 0 can match at the very start alone, so this checks that the text begins
  // with the From line: the envelope sender does not alter the header.
  EXPECT_EQ(stored.raw.rfind("From: Anna <anna@a.example>\r\n", 0), 0u);
  EXPECT_EQ(smtp.EnvelopeSender(), "Boss <boss@b.example>");
}

TEST_F(Mail, AnEmptyToTextSendsNoRecipientAndTheServersRefusalOfDataRaises) {
  // One empty line is still a list, so the mail is not skipped as it is with a null list in
  // NothingToSendComposesAndSendsNothing. The dialogue runs without RCPT up to DATA, which the
  // server refuses.
  SetLines(mail.Recipients(), {""});
  const int before = SmtpStore::MessageCount();
  ExpectRefusal([&] { mail.Execute(); }, 503, "Error: need RCPT command");
  EXPECT_EQ(log.Texts(tlCommand),
            (Lines{"HELO " + LocalHostName(), "MAIL FROM: <anna@a.example>", "DATA"}));
  EXPECT_EQ(SmtpStore::MessageCount(), before);
}

TEST_F(Mail, AFailedSendLeavesNothingBehindForTheNext) {
  mail.SetFrom("Old <old@o.example>");
  SetLines(mail.Body(), {"first attempt"});
  {
    // The script answers the greeting and HELO, then refuses MAIL FROM, so the send fails after
    // the lines are composed and the envelope sender is borrowed.
    ScriptedServer refusing({ScriptedServer::Say("220 hi\r\n"), ScriptedServer::Hear(),
                             ScriptedServer::Say("250 hello\r\n"), ScriptedServer::Hear(),
                             ScriptedServer::Say("550 not you\r\n"), ScriptedServer::AwaitClose()});
    smtp.SetPort(refusing.Port());
    smtp.SetHostname("127.0.0.1");
    EXPECT_THROW(mail.Execute(), EProtocolError);
    EXPECT_EQ(mail.ComposedLines().Count(), 0);
    EXPECT_EQ(smtp.EnvelopeSender(), "");
    // The script's last step waits for the close, so the connection is ended while the scripted
    // server still exists, and the next send has to connect anew to the real one.
    smtp.Disconnect();
    EXPECT_EQ(refusing.Heard().back(), "MAIL FROM: <old@o.example>");
  }
  smtp.SetHostname(serverHost);
  smtp.SetPort(serverPort);
  mail.SetFrom("New <new@n.example>");
  SetLines(mail.Body(), {"second attempt"});
  const StoredMessage stored = SendAndFetch();
  EXPECT_EQ(stored.raw, CrLf(Top("")) + "To: bob@b.example\r\n\r\nsecond attempt\r\n");
  EXPECT_EQ(stored.envelope, Lf({"MAIL FROM:new@n.example", "RCPT TO:bob@b.example"}));
}

TEST_F(Mail, NothingToSendComposesAndSendsNothing) {
  RefusingPort refusing;
  smtp.SetPort(refusing.Port());
  SetLines(mail.Body(), {"text"});
  struct Case {
    const char* what;
    void (*arrange)(T_Mail&);
  } cases[] = {
      {"no SMTP", [](T_Mail& m) { m.SetSMTP(nullptr); }},
      {"no recipients", [](T_Mail& m) { m.SetRecipients(nullptr); }},
      {"no From", [](T_Mail& m) { m.SetFrom(""); }},
  };
  // A new mail for each case, complete but for the one thing taken away, so that nothing else can
  // explain why it was not sent. An exception from Execute would fail the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto other = MailReadyToSend();
    c.arrange(*other);
    other->Execute();
    EXPECT_EQ(other->ComposedLines().Count(), 0);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(smtp.EnvelopeSender(), "");
  }
}

// A lone CR, a lone LF, a break at the very end and a zero byte are refused just like CR LF. Bytes
// keeps the text after the zero, where a plain literal would end at "cut". The BCC case shows what
// is at stake in the envelope: set between "<" and ">", it would become two RCPT commands.
TEST_F(Mail, ALineBreakInAHeaderFieldIsRefusedBeforeAnythingIsSent) {
  RefusingPort refusing;
  smtp.SetPort(refusing.Port());
  struct Case {
    const char* field;
    void (*arrange)(T_Mail&);
  } cases[] = {
      {"From", [](T_Mail& m) { m.SetFrom("a@a.example\r\nBcc: x@x.example"); }},
      {"Sender", [](T_Mail& m) { m.SetSender("s@s.example\n"); }},
      {"Subject", [](T_Mail& m) { m.SetSubject("Hello\r\n\r\nforged body"); }},
      {"Subject", [](T_Mail& m) { m.SetSubject(Bytes("cut\0short")); }},
      {"To", [](T_Mail& m) { m.Recipients().Add("c@c.example\rX: y"); }},
      {"CC", [](T_Mail& m) { m.CC().Add("d@d.example\nX: y"); }},
      {"BCC", [](T_Mail& m) { m.BCC().Add("e@e.example>\r\nRCPT TO: <f@f.example"); }},
      {"References", [](T_Mail& m) { m.SetReferences("<r@r.example>\nX: y"); }},
      {"Reply-To", [](T_Mail& m) { m.SetReplyTo("r@r.example\r\n"); }},
      {"Header line", [](T_Mail& m) { m.Header().Add("X-One: 1\r\nX-Two: 2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto other = MailReadyToSend();
    c.arrange(*other);
    // The case's name doubles as the start of the expected message, so it must match the field
    // name that Execute reports.
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { other->Execute(); }),
              std::string(c.field) + " must not contain a line break or a zero byte");
    EXPECT_EQ(other->ComposedLines().Count(), 0);
    EXPECT_EQ(smtp.EnvelopeSender(), "");
    EXPECT_TRUE(log.entries.empty());
  }
}

}  // namespace
