// The SMTP dialogue against scripted servers: what is sent, how replies are read, and
// every way a reply or the connection can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "Expect.h"
#include "MailFixtures.h"
#include "ScriptedServer.h"
#include "tcpip.h"

namespace {

using Server = ScriptedServer;
using Lines = std::vector<std::string>;

// Takes its first list by value, so the caller's list keeps its contents, and puts the second
// after it in order. The form for script steps below does the same; tests nest the two to build a
// server's script or the lines it should hear.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Server::Step> Join(std::vector<Server::Step> a, const std::vector<Server::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void SetLines(TStrings& list, const Lines& lines) {
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

class Smtp : public ::testing::Test {
 protected:
  // An SMTP component aimed at a port of 127.0.0.1 with one message to send.
  void Aim(std::uint16_t port) {
    smtp->SetPort(port);
    // Limits how long a stalled reply can hold up a test. Aim sets it anew, so a test that wants
    // another wait must set it after Aim.
    SetReceiveTimeout(*smtp, 5000);
  }
  void SetUp() override {
    smtp->SetHostname("127.0.0.1");
    smtp->OnTrace = log.Proc();
    smtp->SetEnvelopeSender("Me <me@m.example>");
    smtp->EnvelopeRecipients().Add("you@y.example");
    TStringList lines;
    lines.Add("Subject: test");
    lines.Add("");
    lines.Add("body");
    smtp->SetMessageLines(&lines);
  }
  // A new component, as SetUp leaves it, for each case of a table.
  void Renew() {
    smtp = std::make_unique<T_SMTP>(nullptr);
    SetUp();
  }
  // What the server hears first in a send that gets past HELO. The sender was set with a display
  // name, but MAIL FROM carries only the address in it.
  Lines Greeting() const { return {"HELO " + LocalHostName(), "MAIL FROM: <me@m.example>"}; }

  std::unique_ptr<T_SMTP> smtp = std::make_unique<T_SMTP>(nullptr);
  TraceLog log;
};

TEST_F(Smtp, SendsEveryAddressOfEveryEntryAndStuffsLinesThatBeginWithAPeriod) {
  SetLines(smtp->EnvelopeRecipients(),
           {"Anna <anna@a.example>, bob@b.example", "no address at all",
            "carl@c.example;(dora@d.example) eve@e.example", "x@y@z.example"});
  const Lines message = {"Subject: dots", "", ".", "..", ". x", ".x", "plain", ""};
  TStringList lines;
  SetLines(lines, message);
  smtp->SetMessageLines(&lines);
  // Seven recipients: two from the first entry, none from the second, three from the third, and
  // two from the last, whose two at signs make it count twice.
  Server server(Join(Join(Server::SmtpUpToData(7, "354 go ahead\r\n"), {Server::HearData()}),
                     {Server::Say("250 accepted\r\n"), Server::AwaitClose()}));
  Aim(server.Port());

  smtp->Execute();
  EXPECT_EQ(smtp->ReplyCode(), 250);
  EXPECT_EQ(smtp->ReplyText(), "accepted");
  EXPECT_EQ(smtp->LocalName(), LocalHostName());
  // No goodbye: the connection stays open after the message.
  EXPECT_EQ(smtp->ConnectionState(smtp->Socket()), csConnected);
  smtp.reset();
  EXPECT_TRUE(server.Completed());
  EXPECT_EQ(server.Heard(),
            Join(Greeting(), {"RCPT TO: <anna@a.example>", "RCPT TO: <bob@b.example>",
                              "RCPT TO: <carl@c.example>", "RCPT TO: <dora@d.example>",
                              "RCPT TO: <eve@e.example>", "RCPT TO: <x@y@z.example>",
                              "RCPT TO: <x@y@z.example>", "DATA", "Subject: dots", "", "..", "...",
                              ".. x", "..x", "plain", "", "."}));

  // Each message line is one send of its own, traced only as a socket event.
  const Lines commands = log.Texts(tlCommand);
  EXPECT_EQ(commands.back(), "DATA");
  Lines sends;
  for (const std::string& text : log.Texts(tlSocket))
    if (text.rfind("Sent ", 0) == 0) sends.push_back(text.substr(0, text.find(" bytes")));
  // The last nine sends are the eight message lines and the closing period. Each size includes CR
  // LF and the doubled period, if there is one: "Subject: dots" is 13 + 2 = 15, and "." goes out
  // as "..", 2 + 2 = 4.
  const Lines dataSends(sends.end() - 9, sends.end());
  EXPECT_EQ(dataSends, (Lines{"Sent 15", "Sent 2", "Sent 4", "Sent 5", "Sent 6", "Sent 5", "Sent 7",
                              "Sent 2", "Sent 3"}));
}

TEST_F(Smtp, MultiLineRepliesAreReadToTheEndAndOnlyTheirFirstLineCounts) {
  Server server({Server::Say("220-first\r\n220-second\r\n220 last\r\n"), Server::Hear(),
                 Server::Say("250-name\r\n250-SIZE 1000\r\n250 HELP\r\n"), Server::Hear(),
                 Server::Say("250 ok\r\n"), Server::Hear(), Server::Say("250 ok\r\n"),
                 Server::Hear(), Server::Say("554-no valid\r\n554-recipients\r\n554 at all\r\n"),
                 Server::AwaitClose()});
  Aim(server.Port());
  // The refusal answers DATA, the fourth command. Had the later lines of the greeting been left
  // unread, they would have been taken for replies to HELO and what follows. Code and text come
  // from "554-no valid" alone, though the trace below holds all three lines.
  ExpectRefusal([&] { smtp->Execute(); }, 554, "no valid");
  EXPECT_EQ(log.Texts(tlReply),
            (Lines{"220-first", "220-second", "220 last", "250-name", "250-SIZE 1000", "250 HELP",
                   "250 ok", "250 ok", "554-no valid", "554-recipients", "554 at all"}));
  smtp.reset();
  EXPECT_TRUE(server.Completed());
}

// 300 is the lowest code that fails, which the second case pins down. Two replies are treated
// apart: 354 to DATA lets the send go on, and a refused recipient raises nothing.
TEST_F(Smtp, AReplyOf300OrMoreRaisesItsCodeAndText) {
  using Steps = std::vector<Server::Step>;
  const Steps greet = {Server::Say("220 hi\r\n"), Server::Hear()};
  struct Case {
    const char* step;
    Steps script;
    int code;
    const char* text;
    Lines heard;
  } cases[] = {
      {"HELO",
       Join(greet, {Server::Say("501 Syntax: HELO hostname\r\n")}),
       501,
       "Syntax: HELO hostname",
       {"HELO " + LocalHostName()}},
      {"HELO at 300",
       Join(greet, {Server::Say("300 odd\r\n")}),
       300,
       "odd",
       {"HELO " + LocalHostName()}},
      {"MAIL FROM",
       Join(greet, {Server::Say("250 hello\r\n"), Server::Hear(),
                    Server::Say("553 5.7.1 Sender address rejected\r\n")}),
       553, "5.7.1 Sender address rejected", Greeting()},
      {"DATA", Server::SmtpUpToData(1, "451 try again later\r\n"), 451, "try again later",
       Join(Greeting(), {"RCPT TO: <you@y.example>", "DATA"})},
      {"end of data",
       Join(Server::SmtpUpToData(1, "354 go\r\n"),
            {Server::HearData(), Server::Say("552 message too big\r\n")}),
       552, "message too big",
       Join(Greeting(), {"RCPT TO: <you@y.example>", "DATA", "Subject: test", "", "body", "."})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.step);
    Renew();
    // Each script ends by waiting for the client, so the server is not the one to end the
    // connection, and IsOpen below shows what the client did after the error.
    c.script.push_back(Server::AwaitClose());
    Server server(c.script);
    Aim(server.Port());
    ExpectRefusal([&] { smtp->Execute(); }, c.code, c.text);
    // The connection stays open after the failure.
    EXPECT_TRUE(smtp->IsOpen());
    smtp.reset();
    EXPECT_TRUE(server.Completed());
    EXPECT_EQ(server.Heard(), c.heard);
  }
}

TEST_F(Smtp, RefusedRecipientsAreIgnoredAndTheRefusalOfDataRaises) {
  SetLines(smtp->EnvelopeRecipients(), {"a@a.example", "b@b.example"});
  Server server({Server::Say("220 hi\r\n"), Server::Hear(), Server::Say("250 hello\r\n"),
                 Server::Hear(), Server::Say("250 ok\r\n"), Server::Hear(),
                 Server::Say("550 no such user\r\n"), Server::Hear(),
                 Server::Say("550 no such user\r\n"), Server::Hear(),
                 Server::Say("554 no valid recipients\r\n"), Server::AwaitClose()});
  Aim(server.Port());
  // Both recipients were refused with 550, yet the error is the 554 that answered DATA: a send
  // with no accepted recipient is found out only there.
  ExpectRefusal([&] { smtp->Execute(); }, 554, "no valid recipients");
  smtp.reset();
  EXPECT_EQ(server.Heard(),
            Join(Greeting(), {"RCPT TO: <a@a.example>", "RCPT TO: <b@b.example>", "DATA"}));
}

// After DATA the code must be exactly 354, not just below 300: 250 and 221 raise here though codes
// below 300 let other commands go on, and 355 raises too. What the server heard ends at DATA,
// which shows that the message stayed unsent.
TEST_F(Smtp, AnyReplyToDataButStartMailInputRaisesAndNoLineIsSent) {
  struct Case {
    const char* reply;
    int code;
    const char* text;
  } cases[] = {
      {"250 no data wanted\r\n", 250, "no data wanted"},
      {"221 closing\r\n", 221, "closing"},
      {"355 odd\r\n", 355, "odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Renew();
    Server server(Join(Server::SmtpUpToData(1, c.reply), {Server::AwaitClose()}));
    Aim(server.Port());
    ExpectRefusal([&] { smtp->Execute(); }, c.code, c.text);
    smtp.reset();
    EXPECT_TRUE(server.Completed());
    EXPECT_EQ(server.Heard(), Join(Greeting(), {"RCPT TO: <you@y.example>", "DATA"}));
  }
}

TEST_F(Smtp, ARefusalsErrorCarriesTheFirst1000CharactersOfItsText) {
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) text += IntToStr(i) + " ";
  Server server({Server::Say("220 hi\r\n"), Server::Hear(), Server::Say("554 " + text + "\r\n"),
                 Server::AwaitClose()});
  Aim(server.Port());
  // Only the error's text is cut; ReplyText keeps the whole text of the reply, here at least 5000
  // characters.
  ExpectRefusal([&] { smtp->Execute(); }, 554, text.substr(0, 1000));
  EXPECT_EQ(smtp->ReplyText(), text);
  smtp.reset();
  EXPECT_TRUE(server.Completed());
}

// A reply is bounded as a whole: its wait, its lines and its bytes, all lines together.
TEST_F(Smtp, AServerThatTricklesContinuationLinesIsLeftAfterOneRepliesWait) {
  // Each line comes well within the wait, but the reply never ends.
  const int lines = 40;
  // Forty lines a third of the wait apart would take about thirteen waits. A wait begun anew with
  // each line would not run out while they come; one wait for the whole reply ends after about
  // three lines.
  Server server(
      {Server::Trickle("220-still here\r\n", lines, kShortTimeoutMs / 3), Server::AwaitClose()});
  Aim(server.Port());
  SetReceiveTimeout(*smtp, kShortTimeoutMs);
  // Running out ends the send: lines that come later are no reply to HELO.
  EXPECT_EQ(MessageOf<ETcpIpError>([&] { smtp->Execute(); }), NoAnswer("127.0.0.1"));
  int trickled = 0;
  for (const std::string& line : log.Texts(tlReply)) trickled += line == "220-still here";
  EXPECT_GE(trickled, 1);
  EXPECT_LT(trickled, lines) << "the client waited for the whole trickle";
  EXPECT_TRUE(log.Texts(tlCommand).empty()) << "nothing is sent after a greeting that never ended";
  smtp.reset();
  EXPECT_FALSE(server.Completed()) << "the client left before the server was done";
}

TEST_F(Smtp, AReplyOfMoreThan512LinesOr64KiBEndsTheSend) {
  auto repeated = [](const std::string& line, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += line;
    return bytes;
  };
  const std::string tooManyLines = "The mail server's reply has more than 512 lines";
  const std::string tooLong = "The mail server's reply is longer than 64 KiB";
  // Two lines of 65,536 bytes together, CR LF included.
  const std::string firstOf64KiB = "220-" + std::string(32768 - 6, 'a') + "\r\n";
  // Code, separator and CR LF take 6 bytes, so 32,768 - 6 letters make a line of 32,768 bytes, and
  // two such lines just reach the limit of 65,536.
  const std::string lastOf64KiB = "220 " + std::string(32768 - 6, 'b') + "\r\n";
  struct Case {
    const char* what;
    std::string greeting;
    std::string error;  // empty: the greeting is taken and HELO goes out
    // Counts the greeting lines completed before the limit: the flood stops after 512, and the 100
    // kB line passes the limit before its end, so none is traced.
    std::size_t tracedLines;
  } cases[] = {
      {"512 lines", repeated("220-more\r\n", 511) + "220 last\r\n", "", 512},
      {"a flood of lines", repeated("220-flood\r\n", 10000), tooManyLines, 512},
      {"64 KiB", firstOf64KiB + lastOf64KiB, "", 2},
      {"one byte more", firstOf64KiB + "2" + lastOf64KiB, tooLong, 1},
      {"a line of 100 kB", "220 " + std::string(100000, 'x') + "\r\n", tooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    Server server({Server::Say(c.greeting), Server::Hear(), Server::Say("554 stop\r\n"),
                   Server::AwaitClose()});
    Aim(server.Port());
    // Received byte by byte, 64 KiB take seconds under Wine.
    SetReceiveTimeout(*smtp, T_TcpIp::kReceiveTimeoutMs);
    // A greeting that is accepted shows itself by the send going on: HELO goes out and the
    // server's 554 to it raises. That reply is one more traced line, hence the 1 added below.
    if (c.error.empty())
      ExpectRefusal([&] { smtp->Execute(); }, 554, "stop");
    else
      EXPECT_EQ(MessageOf<ETcpIpError>([&] { smtp->Execute(); }), c.error);
    EXPECT_EQ(log.Texts(tlReply).size(), c.tracedLines + (c.error.empty() ? 1 : 0));
    smtp.reset();
    EXPECT_EQ(server.Heard(), c.error.empty() ? Lines{"HELO " + LocalHostName()} : Lines{});
    log.entries.clear();
  }
}

TEST_F(Smtp, AReplyThatIsNoNumberIsAConversionErrorAndOneThatNeverComesSaysSo) {
  using Steps = std::vector<Server::Step>;
  struct Case {
    const char* what;
    Steps script;
    // Null marks the time-out, which raises ETcpIpError with the text of NoAnswer; the other cases
    // fail when the code is converted. A line cut off by a closed connection is discarded: after
    // "22" and a hang-up the code is read from an empty text, hence the '' in the message.
    const char* message;
  } cases[] = {
      {"greeting not a number",
       {Server::Say("Hello there\r\n"), Server::AwaitClose()},
       "'Hel' is not a valid integer value"},
      {"reply to HELO not a number",
       {Server::Say("220 hi\r\n"), Server::Hear(), Server::Say("OK\r\n"), Server::AwaitClose()},
       "'OK' is not a valid integer value"},
      {"closed before the greeting", {Server::HangUp()}, "'' is not a valid integer value"},
      {"closed in the middle of a line",
       {Server::Say("22"), Server::HangUp()},
       "'' is not a valid integer value"},
      {"closed in the middle of a multi-line reply",
       {Server::Say("220-first\r\n220-sec"), Server::HangUp()},
       "'' is not a valid integer value"},
      {"silent until the time-out", {Server::AwaitClose()}, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    Server server(c.script);
    Aim(server.Port());
    SetReceiveTimeout(*smtp, kShortTimeoutMs);
    if (c.message)
      EXPECT_EQ(MessageOf<EConvertError>([&] { smtp->Execute(); }), c.message);
    else
      EXPECT_EQ(MessageOf<ETcpIpError>([&] { smtp->Execute(); }), NoAnswer("127.0.0.1"));
    smtp.reset();
    // Every script ran to its end: a silent server was left by the client, not the other
    // way round.
    EXPECT_TRUE(server.Completed());
  }
}

TEST_F(Smtp, NothingToSendMakesNoConnection) {
  // A port that refuses connections: an attempt would end in an error or a trace entry, so a
  // silent return with an empty log shows that none was made.
  RefusingPort refusing;
  for (const char* missing : {"recipients", "lines", "sender"}) {
    SCOPED_TRACE(missing);
    Renew();
    Aim(refusing.Port());
    if (missing == std::string("recipients")) smtp->SetEnvelopeRecipients(nullptr);
    if (missing == std::string("lines")) smtp->SetMessageLines(nullptr);
    if (missing == std::string("sender")) smtp->SetEnvelopeSender("");
    smtp->Execute();
    EXPECT_TRUE(log.entries.empty());
    log.entries.clear();
  }
}

TEST_F(Smtp, ASecondExecuteClosesTheFirstConnection) {
  const auto oneMessage = Join(Join(Server::SmtpUpToData(1, "354 go\r\n"), {Server::HearData()}),
                               {Server::Say("250 ok\r\n"), Server::AwaitClose()});
  // The script is played for two connections, one for each Execute.
  Server server(oneMessage, 2);
  Aim(server.Port());
  smtp->Execute();
  const std::string first = IntToStr(smtp->Socket());
  // From here the log holds only the second Execute, so its first two entries must be the closing
  // of the old socket and the opening of the new one, in that order.
  log.entries.clear();
  smtp->Execute();
  ASSERT_GE(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0], (TraceEntry{"Closed socket ID " + first, tlSocket}));
  EXPECT_EQ(log.entries[1].text.rfind("Opened output socket ", 0), 0u);
  smtp.reset();
  EXPECT_TRUE(server.Completed());
  // For each connection HELO, MAIL FROM, RCPT TO, DATA, three message lines and the closing period
  // make eight.
  EXPECT_EQ(server.Heard().size(), 2 * 8u);
}

// A line break in a field would end its command early and make the rest a command of its own. The
// bad recipient is added after the good one from SetUp, so an entry further down the list must
// stop the send too, and the empty log shows that not even a socket was opened.
TEST_F(Smtp, ALineBreakInACommandFieldIsRefusedBeforeAnythingIsSent) {
  RefusingPort refusing;
  struct Case {
    const char* field;
    std::string value;
    const char* message;
  } cases[] = {
      {"host", "127.0.0.1\r\nHELO evil", "Host name must not contain a line break or a zero byte"},
      {"sender", "me@m.example>\r\nRSET",
       "Envelope sender must not contain a line break or a zero byte"},
      {"recipient", "you@y.example\nRCPT TO: <other@o.example>",
       "Recipient must not contain a line break or a zero byte"},
      {"recipient", Bytes("you@y.example\0"),
       "Recipient must not contain a line break or a zero byte"},
      {"recipient", "you@y.example\r", "Recipient must not contain a line break or a zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Renew();
    Aim(refusing.Port());
    if (c.field == std::string("host")) smtp->SetHostname(c.value);
    if (c.field == std::string("sender")) smtp->SetEnvelopeSender(c.value);
    if (c.field == std::string("recipient")) smtp->EnvelopeRecipients().Add(c.value);
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { smtp->Execute(); }), c.message);
    EXPECT_TRUE(log.entries.empty());
    log.entries.clear();
  }
}

// Each wait of a send is bounded and, running out, says which wait it was; nothing more
// is sent after it.
TEST_F(Smtp, EveryWaitIsBoundedAndSaysWhatRanOut) {
  constexpr int kBoundMs = 300;
  {
    SCOPED_TRACE("a connect that is never answered");
    UnansweredPort silent;
    Aim(silent.Port());
    SetBounds(*smtp, kBoundMs, kBoundMs, kBoundMs);
    // A connect that runs out raises ESocketError, where the stalled message below raises
    // ETcpIpError, and it leaves no socket: the ID is -1.
    EXPECT_EQ(MessageOf<ESocketError>([&] { smtp->Execute(); }),
              "Could not connect to 127.0.0.1:" + IntToStr(silent.Port()) + " within " +
                  IntToStr(kBoundMs) + " milliseconds");
    EXPECT_EQ(smtp->Socket(), -1);
  }
  {
    SCOPED_TRACE("a server that stops reading after DATA");
    Renew();
    // More lines than the connection's buffers hold (the server's is small).
    TStringList lines;
    // 40,000 lines of 80 bytes, CR LF included, make 3.2 million bytes; a message the buffers
    // could take whole would not make the send wait.
    for (int i = 0; i < 40000; ++i) lines.Add(std::string(78, static_cast<char>('a' + i % 26)));
    smtp->SetMessageLines(&lines);
    Hold hold;
    Server server(Join(Server::SmtpUpToData(1, "354 go\r\n"), {hold.Step(), Server::HangUp()}), 1,
                  "127.0.0.1", 0, 4096);
    Aim(server.Port());
    SetBounds(*smtp, kBoundMs, kBoundMs, kBoundMs);
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { smtp->Execute(); }),
              "The mail server 127.0.0.1 took nothing more of the message for " +
                  IntToStr(kBoundMs) + " milliseconds");
    // Lets the server's script go on to its end; until then it stays in the held step and reads
    // nothing of the message.
    hold.release.set_value();
    EXPECT_EQ(server.Heard().size(), 4u) << "HELO, MAIL, RCPT and DATA; the message was not read";
  }
}

// Another thread stops a send that waits for a reply: the connection ends at once and
// nothing more is sent.
TEST_F(Smtp, AStopFromAnotherThreadEndsTheSendAtOnce) {
  Hold hold;
  Server server({Server::Say("220 hi\r\n"), Server::Hear(), hold.Step(), Server::AwaitClose()});
  Aim(server.Port());
  SetReceiveTimeout(*smtp, T_TcpIp::kReceiveTimeoutMs);
  std::thread stopper([&] {
    // Stops the send only once the server has reached its held step, that is after it heard HELO,
    // when the client has no reply to that command yet.
    if (hold.Reached(10)) smtp->StopSends();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf<ESendStopped>([&] { smtp->Execute(); }), "Sending was stopped");
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Stopped until allowed again: nothing goes out, not even a connect.
  EXPECT_TRUE(MessageOf<ESendStopped>([&] { smtp->Execute(); }).size() > 0);
  hold.release.set_value();
  EXPECT_TRUE(server.ClientClosed());
  // One HELO only: the second Execute, made while sends were stopped, reached the server with
  // nothing.
  EXPECT_EQ(server.Heard(), Lines{"HELO " + LocalHostName()});
  smtp->AllowSends();
  EXPECT_FALSE(smtp->SendsStopped());
}

}  // namespace
