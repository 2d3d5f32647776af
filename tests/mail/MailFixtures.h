// What the mail tests share: the components' test door, a trace recorder, a fixed
// clock and the error number of a refused connection.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tcpip.h"

// The test-only door into T_TcpIp: the program always talks to port 25 and waits a
// minute for a reply; the tests talk to their own servers and wait less.
struct TcpIpTestDoor {
  static void SetPort(T_TcpIp& c, std::uint16_t port) { c.port_ = port; }
  static void SetReceiveTimeout(T_TcpIp& c, int milliseconds) {
    c.receiveTimeoutMs_ = milliseconds;
  }
  // The other bounds: the connect, a send without progress, the TLS handshake.
  static void SetBounds(T_TcpIp& c, int connectMs, int sendMs, int handshakeMs) {
    c.connectTimeoutMs_ = connectMs;
    c.sendTimeoutMs_ = sendMs;
    c.handshakeTimeoutMs_ = handshakeMs;
  }
  static TSocket Socket(const T_TcpIp& c) { return c.socket_; }
  static bool Open(const T_TcpIp& c) { return c.open_; }
  static TIpAddress Address(const T_TcpIp& c) { return c.address_; }
  static std::uint16_t Port(const T_TcpIp& c) { return c.port_; }
};

struct TraceEntry {
  std::string text;
  TTraceLevel level;
  bool operator==(const TraceEntry&) const = default;
};

class TraceLog {
 public:
  TTraceProc Proc() {
    return [this](const std::string& s, TTraceLevel level) { entries.push_back({s, level}); };
  }
  // The texts of one level, in order.
  std::vector<std::string> Texts(TTraceLevel level) const {
    std::vector<std::string> texts;
    for (const TraceEntry& e : entries)
      if (e.level == level) texts.push_back(e.text);
    return texts;
  }
  std::vector<TraceEntry> entries;
};

// The local clock stands still at one moment while this object lives.
class FixedClock {
 public:
  explicit FixedClock(const TDateTimeParts& t) : saved_(LocalClock) {
    Moment() = t;
    LocalClock = [] { return Moment(); };
  }
  ~FixedClock() { LocalClock = saved_; }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  static TDateTimeParts& Moment() {
    static TDateTimeParts moment;
    return moment;
  }
  TLocalClock saved_;
};

// The person at the sign-in, as a script: the password typed, or Cancel; what was asked
// and refused is kept.
struct ScriptedSignIn : TSignInSource {
  explicit ScriptedSignIn(std::string password = "s3cret") : typed(std::move(password)) {}
  bool Ask(const std::string& host, std::string& user, std::string& password) override {
    asked.push_back(host + " " + user);
    if (cancel) return false;
    password = typed;
    return true;
  }
  void Refused(const std::string& host, const std::string& user) override {
    refused.push_back(host + " " + user);
  }
  std::string typed;
  bool cancel = false;
  std::vector<std::string> asked, refused;
};

#if defined(_WIN32)
constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
#else

constexpr int kConnectionRefused = ECONNREFUSED;
#endif

// A string literal with every byte it holds, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A receive time-out short enough for the tests that meet it.
constexpr int kShortTimeoutMs = 300;

// What a reply that never came within `milliseconds` says, for `host`.
inline std::string NoAnswer(const std::string& host, int milliseconds = kShortTimeoutMs) {
  return "The mail server " + host + " did not answer within " + std::to_string(milliseconds) +
         " milliseconds";
}
