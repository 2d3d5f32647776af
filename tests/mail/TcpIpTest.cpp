// The TCP connection: traces, line reading, connection failures and lifetime, against
// scripted servers on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "Expect.h"
#include "MailFixtures.h"
#include "ScriptedServer.h"
#include "tcpip.h"

namespace {

using Server = ScriptedServer;

// Each test plays a scripted server on loopback and compares what the component returns with what
// it traced. The log is a member of the fixture, so it outlives the clients that the tests hold as
// locals and that still trace into it.
class TcpIp : public ::testing::Test {
 protected:
  // A component aimed at a port of 127.0.0.1, tracing into `log`.
  std::unique_ptr<T_TcpIp> Client(std::uint16_t port) {
    auto client = std::make_unique<T_TcpIp>(nullptr);
    client->SetHostname("127.0.0.1");
    client->SetPort(port);
    // Five seconds, so that a server which does not answer as scripted fails the test rather than
    // hanging it.
    SetReceiveTimeout(*client, 5000);
    client->OnTrace = log.Proc();
    return client;
  }
  // The traces name a socket by its number. Read it while the connection is open, as a closed
  // component reports -1.
  std::string Id(const T_TcpIp& client) { return IntToStr(client.Socket()); }

  TraceLog log;
};

TEST_F(TcpIp, ANewComponentIsClosedAndSmtpAimsAtPort25) {
  T_TcpIp plain(nullptr);
  T_SMTP smtp(nullptr);
  EXPECT_EQ(plain.Port(), 0);
  EXPECT_EQ(smtp.Port(), 25);
  for (const T_TcpIp* c :
       {static_cast<const T_TcpIp*>(&plain), static_cast<const T_TcpIp*>(&smtp)}) {
    // Closed means -1 for the socket and kNoAddress for the address, for the plain component and
    // the SMTP one alike; they differ in the port alone.
    EXPECT_EQ(c->Socket(), -1);
    EXPECT_EQ(c->Address(), kNoAddress);
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->Hostname(), "");
  }
  EXPECT_TRUE(SocketsStarted());
}

TEST_F(TcpIp, TracesEachByteReceivedAndEachCommandSent) {
  Server server({Server::Hear(), Server::Say("abcdef\r\n"), Server::AwaitClose()});
  auto client = Client(server.Port());
  client->Connect();
  const std::string id = Id(*client);
  client->WriteCommand("QWERTY");
  EXPECT_EQ(client->ReceiveLine(client->Socket()), "abcdef");

  std::vector<TraceEntry> expected = {
      {"Opened output socket " + IntToStr(server.Port()) + " to host 127.0.0.1 successfully; ID " +
           id,
       tlSocket},
      {"Sent 8 bytes on socket ID " + id, tlSocket},
      {"QWERTY", tlCommand},
  };
  // A line is read one byte at a time, so "abcdef" with its CR and LF leaves 6 + 2 = 8 entries.
  for (int i = 0; i < 8; ++i) expected.push_back({"Received 1 bytes on socket ID " + id, tlSocket});
  EXPECT_EQ(log.entries, expected);
  client->Disconnect();
  EXPECT_EQ(log.entries.back(), (TraceEntry{"Closed socket ID " + id, tlSocket}));
  EXPECT_EQ(server.Heard(), std::vector<std::string>{"QWERTY"});
  EXPECT_TRUE(server.ClientClosed());
}

TEST_F(TcpIp, LinesEndAtLfWithoutCrAndAPartLineAtTheCloseIsDropped) {
  Server server({Server::Say(Bytes("a\r\nb\nc\rd\r\n\r\nx\0y\npartial")), Server::HangUp()});
  auto client = Client(server.Port());
  // With a trace entry for each byte received, the log would only fill up; this test looks at the
  // lines.
  client->OnTrace = nullptr;
  client->Connect();
  const TSocket s = client->Socket();
  // LF alone ends a line, and a CR is dropped wherever it stands, so "c\rd" arrives as "cd". A NUL
  // is kept like other bytes.
  for (const std::string& expected :
       {std::string("a"), std::string("b"), std::string("cd"), std::string(), Bytes("x\0y")}) {
    EXPECT_EQ(client->ReceiveLine(s), expected);
    EXPECT_FALSE(client->AtEnd(s));
  }
  // The unfinished "partial" is read and dropped. The result looks like the empty line received
  // earlier; AtEnd is what tells the two apart.
  EXPECT_EQ(client->ReceiveLine(s), "");
  EXPECT_TRUE(client->AtEnd(s));
  EXPECT_EQ(client->ConnectionState(-1), csInvalid);
}

TEST_F(TcpIp, ARefusedConnectionClosesItsSocketThenFails) {
  RefusingPort refusing;
  auto client = Client(refusing.Port());
  if (const auto e = Raised<ESocketError>([&] { client->Connect(); })) {
    // The socket was made: the text says what failed.
    EXPECT_EQ(e->Message(), "Could not connect to 127.0.0.1:" + IntToStr(refusing.Port()));
    EXPECT_EQ(e->ErrorCode, kConnectionRefused);
  }
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].level, tlSocket);
  // Just the start is compared, as the number of the failed socket can no longer be asked for.
  EXPECT_EQ(log.entries[0].text.rfind("Closed socket ID ", 0), 0u) << log.entries[0].text;
  EXPECT_EQ(log.entries[1], (TraceEntry{"Failed to open output socket " +
                                            IntToStr(refusing.Port()) + " to host 127.0.0.1",
                                        tlSocket}));
  EXPECT_EQ(client->Socket(), -1);
  EXPECT_FALSE(client->IsOpen());
}

TEST_F(TcpIp, AHostThatCannotBeResolvedFailsBeforeAnySocket) {
  // A label longer than 63 characters is refused by the resolver itself, without a query.
  const std::string tooLong = std::string(64, 'a') + ".invalid";
  for (const std::string& host : {std::string(), tooLong}) {
    auto client = Client(25);
    client->SetHostname(host);
    EXPECT_EQ(MessageOf<ETcpIpError>([&] { client->Connect(); }),
              "Couldn't resolve hostname " + host);
    EXPECT_EQ(client->Address(), kNoAddress);
    EXPECT_TRUE(log.entries.empty());
  }
}

TEST_F(TcpIp, ResolvesDottedAddressesAndNames) {
  EXPECT_EQ(DottedAddress(ResolveHost("127.1.2.3")), "127.1.2.3");
  EXPECT_EQ(DottedAddress(ResolveHost("localhost")), "127.0.0.1");
  EXPECT_EQ(ResolveHost(""), kNoAddress);
  EXPECT_EQ(DottedAddress(kNoAddress), "255.255.255.255");
  EXPECT_FALSE(LocalHostName().empty());
}

TEST_F(TcpIp, ConnectWhileOpenClosesTheOldSocketFirst) {
  Server server({Server::AwaitClose()}, 2);
  auto client = Client(server.Port());
  client->Connect();
  // Saved now because the second Connect replaces it. The two numbers are not required to differ,
  // since the system may hand out the same one again.
  const std::string first = Id(*client);
  client->Connect();
  const std::string second = Id(*client);
  const std::string opened =
      "Opened output socket " + IntToStr(server.Port()) + " to host 127.0.0.1 successfully; ID ";
  EXPECT_EQ(log.entries, (std::vector<TraceEntry>{{opened + first, tlSocket},
                                                  {"Closed socket ID " + first, tlSocket},
                                                  {opened + second, tlSocket}}));
  // Closes the second connection, which the server's script is waiting for before it can complete.
  client.reset();
  EXPECT_TRUE(server.Completed());
}

TEST_F(TcpIp, DestroyingAnOpenComponentClosesItsSocketWithoutTrace) {
  Server server({Server::AwaitClose()});
  auto client = Client(server.Port());
  client->Connect();
  // Drops the entry for the opening, so that an empty log afterwards shows the destructor traced
  // nothing.
  log.entries.clear();
  client.reset();
  EXPECT_TRUE(server.ClientClosed());
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(TcpIp, ExecuteCollectsEverythingUntilThePeerCloses) {
  const std::string sent = "first\r\nsecond\r\n" + std::string(40000, 'z') + "\r\nno end";
  Server server({Server::Say(sent), Server::HangUp()});
  auto client = Client(server.Port());
  client->Execute();
  // Unlike ReceiveLine, Execute keeps the bytes as they came: line ends stay, and so does the last
  // part without one.
  EXPECT_EQ(client->ReceiveStream().Bytes(), sent);
  // The stream stands at its start again, ready to be read from the first byte.
  EXPECT_EQ(client->ReceiveStream().Position(), 0u);
}

TEST_F(TcpIp, ASilentPeerEndsTheWaitAfterTheTimeOutNamingTheServer) {
  Server server({Server::AwaitClose()});
  auto client = Client(server.Port());
  // Replaces the fixture's five seconds, as this test has to wait the whole time out.
  SetReceiveTimeout(*client, kShortTimeoutMs);
  client->Connect();
  const TSocket s = client->Socket();
  EXPECT_EQ(MessageOf<ETcpIpError>([&] { client->ReceiveLine(s); }), NoAnswer("127.0.0.1"));
  client->Disconnect();
  // The client gave up, not the server.
  EXPECT_TRUE(server.ClientClosed());
}

}  // namespace
