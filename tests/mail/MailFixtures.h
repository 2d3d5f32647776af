// What the mail tests share: shorter waits, a trace recorder, a fixed
// clock and the error number of a refused connection.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tcpip.h"

// The program waits a minute for a reply; the tests' servers answer at once, or not at
// all, and the tests wait less.
inline void SetReceiveTimeout(T_TcpIp& c, int milliseconds) {
  T_TcpIp::TWaitBounds bounds = c.WaitBounds();
  bounds.receiveMs = milliseconds;
  c.SetWaitBounds(bounds);
}
// The other bounds: the connect, a send without progress, the TLS handshake.
inline void SetBounds(T_TcpIp& c, int connectMs, int sendMs, int handshakeMs) {
  T_TcpIp::TWaitBounds bounds = c.WaitBounds();
  bounds.connectMs = connectMs;
  bounds.sendMs = sendMs;
  bounds.handshakeMs = handshakeMs;
  c.SetWaitBounds(bounds);
}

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
