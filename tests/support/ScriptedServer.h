// A TCP server of the tests on a loopback address, for replies that a real server will
// not give on demand: it takes one connection and follows a script of what to say and
// what to hear, each wait bounded, then closes. Portable (Winsock or POSIX sockets).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "UniqueHandle.h"

// A socket of the test servers as a number in either configuration, closed with its
// owner.
struct ServerSocketKind {
  using Handle = std::intptr_t;
  static Handle None() { return -1; }
  static void Close(Handle socket);
};
using ServerSocket = UniqueHandle<ServerSocketKind>;

class ScriptedServer {
 public:
  struct Step {
    enum Kind { kSay, kHear, kHearData, kHangUp, kAwaitClose, kTrickle, kDo } kind;
    std::string bytes;                  // for kSay and kTrickle: sent exactly as given
    int times = 0;                      // for kTrickle
    int pauseMs = 0;                    // for kTrickle
    std::function<void()> action = {};  // for kDo
  };
  static Step Say(std::string bytes) { return {Step::kSay, std::move(bytes)}; }
  // Says `bytes` `times` times with a pause before each, as a slow server would, and
  // whatever the client says meanwhile; the script ends early when the client closes.
  static Step Trickle(std::string bytes, int times, int pauseMs) {
    return {Step::kTrickle, std::move(bytes), times, pauseMs};
  }
  // Runs `action` on the server's thread, while the client waits for what comes next.
  static Step Do(std::function<void()> action) { return {Step::kDo, {}, 0, 0, std::move(action)}; }
  // Reads one line; it is recorded without its CR LF.
  static Step Hear() { return {Step::kHear, {}}; }
  // Reads lines up to and including a line that is "." alone, recording each as sent.
  static Step HearData() { return {Step::kHearData, {}}; }
  static Step HangUp() { return {Step::kHangUp, {}}; }
  // Says nothing and waits for the client to close the connection.
  static Step AwaitClose() { return {Step::kAwaitClose, {}}; }

  // An SMTP server's usual script up to and including its reply to DATA: greeting,
  // HELO, MAIL FROM, `recipients` RCPT TO commands, DATA with `dataReply`.
  static std::vector<Step> SmtpUpToData(int recipients, const std::string& dataReply);

  // The longest wait for the client at any step, and on top of it, for the first byte
  // the client says or its close after the server said something, a millisecond for
  // each byte said since the client last spoke: a client may take that long to read a
  // long reply (byte by byte under Wine, on a busy machine) before it answers.
  static constexpr int kWaitMs = 10000;
  static constexpr int kWaitPerSaidByteMs = 1;

  // Runs the script for each of `connections` connections, one after the other, on
  // `port` of `host` (0: a free port; a port below 1024 needs root), with a receive
  // buffer of `receiveBuffer` bytes when given (a small one fills soon).
  explicit ScriptedServer(std::vector<Step> script, int connections = 1,
                          const std::string& host = "127.0.0.1", std::uint16_t port = 0,
                          int receiveBuffer = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t Port() const { return port_; }
  const std::string& Host() const { return host_; }

  // Waits for the script to end (each step is bounded), then gives what was heard.
  const std::vector<std::string>& Heard();
  // True when every step ran for every connection; false when the client went away or
  // kept silent first.
  bool Completed();
  // For kAwaitClose: true when the client closed before the server's wait ran out.
  bool ClientClosed();

 private:
  void Run();
  bool RunScript(std::intptr_t client);
  void Finish();

  std::vector<Step> script_;
  int connections_;
  std::string host_;
  ServerSocket listener_;
  std::uint16_t port_ = 0;
  std::vector<std::string> heard_;
  bool completed_ = false;
  bool clientClosed_ = false;
  std::thread thread_;
};

// A loopback port on which nothing listens while this object lives: connecting to it
// is refused.
class RefusingPort {
 public:
  explicit RefusingPort(const std::string& host = "127.0.0.1");
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  ServerSocket socket_;
  std::uint16_t port_ = 0;
};

// A loopback port that never answers a connect: it listens, but its queue of
// connections is kept full and nothing is accepted, so the system drops the next
// connect's requests as it would on a host that drops packets.
class UnansweredPort {
 public:
  explicit UnansweredPort(const std::string& host = "127.0.0.1");
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  ServerSocket listener_;
  std::vector<ServerSocket> fillers_;
  std::uint16_t port_ = 0;
};

// A step that holds a scripted server on its thread, reading nothing, until the test
// lets it go (30 seconds at most): a server that stopped reading, or a reply held back.
struct Hold {
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  std::shared_future<void> held = reached.get_future().share();
  ScriptedServer::Step Step() {
    return ScriptedServer::Do([this] {
      reached.set_value();
      released.wait_for(std::chrono::seconds(30));
    });
  }
  // True once the server holds, within `seconds`.
  bool Reached(int seconds = 30) const {
    return held.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
  }
};
