// Submission through the system's TLS to the real submission servers of the test run
// (tests/support/submission_server.py): STARTTLS on 587 and TLS from the first byte on
// 465 with a sign-in, and every way the server or its certificate makes it fail.
#include <gtest/gtest.h>

#include <memory>

#include "Expect.h"
#include "MailFixtures.h"
#include "SmtpStore.h"
#include "tcpip.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kUser = "notes@scrivlo.example";
const std::string kPassword = "letmein-42";

class Submission : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = SmtpStore(SCRIVLO_SUBMISSION_STATE).Unavailable();
    if (!why.empty()) GTEST_SKIP() << "the submission servers did not start: " << why;
    smtp.OnTrace = log.Proc();
    smtp.SignIn = &signIn;
    SetReceiveTimeout(smtp, 20000);
    mail.SetSMTP(&smtp);
    mail.SetFrom("Notes <" + kUser + ">");
    mail.Recipients().Add("bob@b.example");
    mail.SetSubject("Notes of today");
    for (const char* line : {"first line", ".", ". space", "", "last"}) mail.Body().Add(line);
  }

  // The listener's store, with the component aimed at its address and port.
  SmtpStore Aim(const std::string& listener) {
    SmtpStore store(std::string(SCRIVLO_SUBMISSION_STATE) + "/" + listener);
    std::string host;
    std::uint16_t port = 0;
    EXPECT_TRUE(store.ServerAddress(host, port)) << listener;
    smtp.SetHostname(host);
    smtp.SetPort(port);
    return store;
  }

  // The error the send raises on `listener`, and that it stored nothing there.
  template <class E>
  std::optional<E> Refused(const std::string& listener) {
    SmtpStore store = Aim(listener);
    const int before = store.StoredCount();
    std::optional<E> e = Raised<E>([&] { mail.Execute(); });
    EXPECT_EQ(store.StoredCount(), before) << "a message reached " << listener;
    return e;
  }

  FixedClock clock{{1998, 6, 5, 9, 3, 7, 600}};
  TraceLog log;
  ScriptedSignIn signIn{kPassword};
  TComponent owner{nullptr};
  T_SMTP& smtp = *new T_SMTP(&owner);
  T_Mail& mail = *new T_Mail(&owner);
};

TEST_F(Submission, TheMessageArrivesOnBothPortsByteForByteAsOnPort25WithTheUserSignedIn) {
  // The same message through the plain dialogue to the run's SMTP server first.
  std::string plainHost;
  std::uint16_t plainPort = 0;
  ASSERT_TRUE(SmtpStore::Address(plainHost, plainPort));
  smtp.SetHostname(plainHost);
  smtp.SetPort(plainPort);
  const int plainBefore = SmtpStore::MessageCount();
  mail.Execute();
  StoredMessage plain;
  ASSERT_TRUE(SmtpStore::Message(plainBefore + 1, plain));
  EXPECT_TRUE(signIn.asked.empty());

  for (const char* listener : {"starttls", "implicit", "loginonly"}) {
    SCOPED_TRACE(listener);
    signIn.asked.clear();
    log.entries.clear();
    SmtpStore store = Aim(listener);
    const int before = store.StoredCount();
    mail.Execute();
    StoredMessage stored;
    ASSERT_TRUE(store.Stored(before + 1, stored));
    EXPECT_EQ(stored.raw, plain.raw);
    EXPECT_EQ(stored.envelope, plain.envelope + "AUTH:" + kUser + "\n");
    // Asked with the From field's address, for the host as typed.
    EXPECT_EQ(signIn.asked, Lines{smtp.Hostname() + " " + kUser});
    EXPECT_EQ(smtp.ReplyCode(), 250);
    // TLS 1.2 or later, for the host as typed.
    const Lines events = log.Texts(tlSocket);
    const std::string started = "TLS started with " + smtp.Hostname() + ", TLS 1.";
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [&](const std::string& e) {
                             return e.rfind(started, 0) == 0 &&
                                    (e.back() == '2' || e.back() == '3');
                           }),
              events.end())
        << ::testing::PrintToString(events);
    // The secret is never in the trace, in clear or encoded.
    const std::string loginLine =
        std::string(listener) == "loginonly" ? "AUTH LOGIN" : "AUTH PLAIN ****";
    const Lines commands = log.Texts(tlCommand);
    EXPECT_NE(std::find(commands.begin(), commands.end(), loginLine), commands.end());
    for (const TraceEntry& e : log.entries) {
      EXPECT_EQ(e.text.find(kPassword), std::string::npos) << e.text;
      EXPECT_EQ(e.text.find("bGV0bWVpbi00Mg"), std::string::npos) << e.text;  // base 64
      EXPECT_EQ(e.text.find("AG5vdGVz"), std::string::npos) << e.text;        // PLAIN's
    }
  }
}

// The sign-in's user and password go in UTF-8, by PLAIN and by LOGIN alike.
TEST_F(Submission, APasswordBeyondAsciiSignsInOnBothMechanisms) {
  const std::string user = "unicode@scrivlo.example";
  for (const char* listener : {"starttls", "loginonly"}) {
    SCOPED_TRACE(listener);
    signIn.typed = "p\xC3\xA4ssw\xC3\xB6rd \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC";
    mail.SetFrom("Notes <" + user + ">");
    SmtpStore store = Aim(listener);
    const int before = store.StoredCount();
    mail.Execute();
    StoredMessage message;
    ASSERT_TRUE(store.Stored(before + 1, message));
    EXPECT_NE(message.envelope.find("AUTH:" + user), std::string::npos) << message.envelope;
  }
}

TEST_F(Submission, AServerWithoutSignInGetsTheMessageWithoutAsking) {
  SmtpStore store = Aim("noauth");
  const int before = store.StoredCount();
  mail.Execute();
  StoredMessage stored;
  ASSERT_TRUE(store.Stored(before + 1, stored));
  EXPECT_NE(stored.envelope.find("AUTH:\n"), std::string::npos) << stored.envelope;
  EXPECT_TRUE(signIn.asked.empty());
}

TEST_F(Submission, AWrongPasswordShowsTheServersTextAndIsForgotten) {
  signIn.typed = "wrong";
  if (const auto e = Refused<EProtocolError>("starttls")) {
    EXPECT_EQ(e->ErrorCode, 535);
    EXPECT_EQ(e->Message(), "5.7.8 Authentication credentials invalid");
  }
  EXPECT_EQ(signIn.refused, Lines{smtp.Hostname() + " " + kUser});
}

TEST_F(Submission, CancelAtTheSignInSendsNothing) {
  signIn.cancel = true;
  EXPECT_TRUE(Refused<ESignInCancelled>("implicit"));
  EXPECT_EQ(signIn.asked.size(), 1u);
}

TEST_F(Submission, NothingGoesToAServerWhoseCertificateOrTlsFails) {
  // {host} stands for the listener's address as typed.
  const struct {
    const char* listener;
    const char* text;
  } cases[] = {
      {"rogue",
       "The server's certificate is not trusted: it was issued by an authority that this "
       "system does not trust."},
      {"otherhost", "The server's certificate is not trusted: it is not for the host {host}."},
      {"nostarttls", "The server does not offer STARTTLS; nothing was sent."},
      // Its revocation list, published where it says, revokes it.
      {"revoked", "The server's certificate is not trusted: it has been revoked."},
      {"sha1",
       "The server's certificate is not trusted: it is signed with SHA-1, which is no longer "
       "safe."},
      {"sha1ca",
       "The server's certificate is not trusted: a certificate above it is signed with SHA-1, "
       "which is no longer safe."},
      {"rsa1024",
       "The server's certificate is not trusted: its RSA key has only 1024 bits; at least 2048 "
       "are needed."},
      {"dhe1024",
       "The TLS handshake with {host} was refused: the server's Diffie-Hellman key exchange "
       "has only 1024 bits (2048 are needed); nothing was sent."},
      {"tls11",
       "The TLS handshake with {host} was refused: the server speaks only TLS versions older "
       "than 1.2, which are not safe; nothing was sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listener);
    signIn.asked.clear();
    log.entries.clear();
    if (const auto e = Refused<ETcpIpError>(c.listener)) {
      std::string text = c.text;
      if (const std::size_t at = text.find("{host}"); at != std::string::npos)
        text.replace(at, 6, smtp.Hostname());
      EXPECT_EQ(e->Message(), text) << ::testing::PrintToString(log.Texts(tlSocket));
    }
    EXPECT_TRUE(signIn.asked.empty());
    for (const std::string& command : log.Texts(tlCommand)) {
      EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
      EXPECT_NE(command.rfind("MAIL", 0), 0u) << command;
    }
  }
}

TEST_F(Submission, ServersThatTodaysRulesAcceptGetTheMessage) {
  for (const char* listener : {
           "crloffline",  // its revocation list's server cannot be reached
           "iponly",      // only its IP address names it, and that address is typed
           "dhe2048",     // finite-field Diffie-Hellman in a group of 2048 bits
           "clientcert",  // asks for a client certificate and goes on without one
       }) {
    SCOPED_TRACE(listener);
    log.entries.clear();
    SmtpStore store = Aim(listener);
    const int before = store.StoredCount();
    mail.Execute();
    StoredMessage stored;
    ASSERT_TRUE(store.Stored(before + 1, stored)) << ::testing::PrintToString(log.Texts(tlSocket));
    EXPECT_NE(stored.envelope.find("AUTH:" + kUser + "\n"), std::string::npos) << stored.envelope;
    EXPECT_EQ(smtp.ReplyCode(), 250);
  }
}

}  // namespace
