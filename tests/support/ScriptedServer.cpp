/*
 * Plays the other end of a connection for tests of network code: a thread accepts clients one
 * after another and follows a script of sending, reading and waiting, while the test's own thread
 * runs the client. Waits for the client go through Readable with a time limit, so a silent client
 * ends the script instead of hanging the test. The results are written by the server's thread
 * without a lock, so the accessors join it through Finish before they read. Two smaller classes
 * use the same socket setup to provide a port that refuses connections and one that leaves them
 * unanswered.
 */
#include "ScriptedServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#if defined(_WIN32)
#include <winsock.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
using Native = SOCKET;
using Length = int;  // what send takes as a count
const Native kNone = INVALID_SOCKET;
void CloseNative(Native s) { closesocket(s); }
struct Startup {
  Startup() {
    WSADATA data;
    // Asks for Winsock 1.1, the version winsock.h belongs to.
    WSAStartup(MAKEWORD(1, 1), &data);
  }
  ~Startup() { WSACleanup(); }
};
#else
using Native = int;
using Length = std::size_t;
const Native kNone = -1;
void CloseNative(Native s) { close(s); }
struct Startup {};  // nothing to start
#endif

Native ToNative(std::intptr_t s) { return static_cast<Native>(s); }

// The static is built on the first call and once even with several threads; on Windows its
// destructor ends Winsock when the program exits.
void EnsureStarted() { [[maybe_unused]] static Startup startup; }

// A socket bound to host on `port` (0: a free one, which `port` then holds); listening
// when asked.
ServerSocket BoundSocket(const std::string& host, bool listening, std::uint16_t& port,
                         int receiveBuffer = 0) {
  EnsureStarted();
  const Native made = socket(AF_INET, SOCK_STREAM, 0);
  if (made == kNone) throw std::runtime_error("test server: no socket");
  // Owned from here on, so the throw further down closes the socket.
  ServerSocket owned(static_cast<std::intptr_t>(made));
  const Native s = made;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(host.c_str());
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // Set before listening, the size holds for the connections it accepts.
  if (receiveBuffer > 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
               sizeof receiveBuffer);
  // The order matters: bind fixes the address, listen needs a bound socket, and getsockname then
  // overwrites address with the real one, which is how a request for port 0 learns the port the
  // system chose.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(s, 1) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: cannot listen on " + host);
  port = ntohs(address.sin_port);
  return owned;
}

// True when a started connect is done within the bound (answered).
bool Connected(Native s, int milliseconds) {
#if defined(_WIN32)
  // Winsock reports a refused connect in the exception set, not the writable one, so both are
  // watched: a refusal is an answer too.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  // Split into seconds and microseconds: 500 ms becomes 0 and 500000.
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, nullptr, &writable, &failed, &wait) > 0;
#else
  pollfd entry{s, POLLOUT, 0};
  // An error on the socket also makes poll return above 0, so a refusal counts as answered here as
  // well.
  return poll(&entry, 1, milliseconds) > 0;
#endif
}

// Also true when the peer has closed, and on a listening socket when a connection is waiting. The
// recv or accept that follows tells which it is and does not block for long.
bool Readable(Native s, int milliseconds) {
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
#else
  pollfd entry{s, POLLIN, 0};
  return poll(&entry, 1, milliseconds) > 0;
#endif
}

// One byte within the bound; false when the client closed, failed or kept silent.
bool ReadByte(Native s, char& byte, int waitMs) {
  return Readable(s, waitMs) && recv(s, &byte, 1, 0) == 1;
}

// The wait for what the client says first after the server said `said` bytes.
int FirstWaitMs(std::size_t said) {
  const std::size_t extra = said * ScriptedServer::kWaitPerSaidByteMs;
  // After 2000 bytes said the wait is 12000 ms. The extra is capped at ten minutes before the
  // cast, so a huge reply cannot overflow the int.
  return ScriptedServer::kWaitMs + static_cast<int>(std::min<std::size_t>(extra, 600000));
}

// A line; its first byte within firstWaitMs, each further one within kWaitMs.
bool ReadLine(Native s, std::string& line, int firstWaitMs = ScriptedServer::kWaitMs) {
  line.clear();
  char byte;
  // The limit applies to each byte, not to the line, so a slow client that keeps sending may take
  // longer in total.
  int waitMs = firstWaitMs;
  while (ReadByte(s, byte, waitMs)) {
    waitMs = ScriptedServer::kWaitMs;
    if (byte == '\n') {
      // Drops one CR, so a line ended by a bare LF is accepted too.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += byte;
  }
  return false;
}

// Lets `milliseconds` pass, taking in and dropping whatever the client sends meanwhile;
// false when the client closed or failed.
bool IdleFor(Native s, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  // A fixed end, so data arriving meanwhile does not lengthen the pause.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return true;
    char bytes[256];
    // Silence makes Readable false and the loop then finds no time left; readable with nothing to
    // receive means the client is gone.
    if (Readable(s, static_cast<int>(left)) && recv(s, bytes, sizeof bytes, 0) <= 0) return false;
  }
}

bool SendAll(Native s, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take just a part, so the rest is offered again from where it stopped.
    const auto n = send(s, bytes.data() + sent, static_cast<Length>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void ServerSocketKind::Close(Handle socket) { CloseNative(ToNative(socket)); }

std::vector<ScriptedServer::Step> ScriptedServer::SmtpUpToData(int recipients,
                                                               const std::string& dataReply) {
  // The commands are not checked here, merely recorded by Hear. With two recipients the script has
  // 5 + 4 + 2 = 11 steps, and the caller appends what follows the reply to DATA.
  std::vector<Step> script = {Say("220 scripted ESMTP\r\n"), Hear(), Say("250 hello\r\n"), Hear(),
                              Say("250 sender ok\r\n")};
  for (int i = 0; i < recipients; ++i) {
    script.push_back(Hear());
    script.push_back(Say("250 recipient ok\r\n"));
  }
  script.push_back(Hear());
  script.push_back(Say(dataReply));
  return script;
}

ScriptedServer::ScriptedServer(std::vector<Step> script, int connections, const std::string& host,
                               std::uint16_t port, int receiveBuffer)
    : script_(std::move(script)), connections_(connections), host_(host), port_(port) {
  // Listening starts before the thread does, so a client can connect as soon as the constructor
  // returns, and port_ has its final value by then.
  listener_ = BoundSocket(host, true, port_, receiveBuffer);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() { Finish(); }

void ScriptedServer::Finish() {
  // Joins once; later calls find nothing to join. The listener is closed after that because Run
  // still uses it.
  if (thread_.joinable()) thread_.join();
  listener_.reset();
}

const std::vector<std::string>& ScriptedServer::Heard() {
  Finish();
  return heard_;
}

bool ScriptedServer::Completed() {
  Finish();
  return completed_;
}

bool ScriptedServer::ClientClosed() {
  Finish();
  return clientClosed_;
}

void ScriptedServer::Run() {
  const Native listener = ToNative(listener_.get());
  bool allDone = true;
  for (int i = 0; i < connections_ && allDone; ++i) {
    // An early return here leaves completed_ false: a client that did not come counts as an
    // unfinished script.
    if (!Readable(listener, kWaitMs)) return;
    const Native client = accept(listener, nullptr, nullptr);
    if (client == kNone) return;
    // Closed at the end of each pass, which is the hang-up the client sees, before the next
    // connection is accepted.
    const ServerSocket connection(static_cast<std::intptr_t>(client));
    allDone = RunScript(connection.get());
  }
  completed_ = allDone;
}

// Starts the script from its first step for each connection, while heard_ goes on growing, so the
// lines of several connections follow one another in it.
bool ScriptedServer::RunScript(std::intptr_t clientHandle) {
  const Native client = ToNative(clientHandle);
  std::size_t said = 0;  // bytes said since the client last spoke
  for (const Step& step : script_) {
    bool going = true;
    std::string line;
    switch (step.kind) {
      case Step::kSay:
        going = SendAll(client, step.bytes);
        // Adds up over steps in a row, so the next wait allows for everything the client still has
        // to read.
        said += step.bytes.size();
        break;
      case Step::kHear:
        going = ReadLine(client, line, FirstWaitMs(said));
        said = 0;
        if (going) heard_.push_back(line);
        break;
      case Step::kHearData:
        // The loop's condition sets going: leaving at the lone "." keeps it true, a failed read
        // leaves it false. Just the first line gets the longer wait.
        for (int waitMs = FirstWaitMs(said); (going = ReadLine(client, line, waitMs));
             waitMs = kWaitMs) {
          heard_.push_back(line);
          if (line == ".") break;
        }
        said = 0;
        break;
      case Step::kTrickle:
        for (int i = 0; going && i < step.times; ++i) {
          // A client that closes during the pause ends the step before the next send.
          going = IdleFor(client, step.pauseMs) && SendAll(client, step.bytes);
          said += step.bytes.size();
        }
        break;
      case Step::kDo:
        // Runs without a time limit of its own, so the action must return for Finish to get
        // through.
        step.action();
        break;
      case Step::kHangUp:
        // Steps after this one are not run, yet the script counts as complete.
        return true;
      case Step::kAwaitClose: {
        char byte;
        // Stays false unless the close is seen. Bytes the client still sends are dropped, and each
        // one starts a new wait of kWaitMs.
        going = false;
        for (int waitMs = FirstWaitMs(said); Readable(client, waitMs); waitMs = kWaitMs) {
          if (recv(client, &byte, 1, 0) <= 0) {
            going = clientClosed_ = true;
            break;
          }
        }
        said = 0;
        break;
      }
    }
    if (!going) return false;
  }
  return true;
}

// Bound but not listening: the port cannot go to another program, and the system refuses connects
// to it.
RefusingPort::RefusingPort(const std::string& host) { socket_ = BoundSocket(host, false, port_); }

RefusingPort::~RefusingPort() = default;

UnansweredPort::UnansweredPort(const std::string& host) {
  // Asks for no listening here because BoundSocket would use a queue of 1, and this port needs the
  // shortest one.
  listener_ = BoundSocket(host, false, port_);
  const Native listener = ToNative(listener_.get());
  if (listen(listener, 0) != 0) throw std::runtime_error("test server: cannot listen on " + host);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr(host.c_str());
  to.sin_port = htons(port_);
  // Connections that are never accepted, until one of them is left unanswered too.
  for (int i = 0; i < 16; ++i) {
    const Native filler = socket(AF_INET, SOCK_STREAM, 0);
    if (filler == kNone) throw std::runtime_error("test server: no socket");
    fillers_.emplace_back(static_cast<std::intptr_t>(filler));
#if defined(_WIN32)
    // Non-blocking, so that connect returns at once and the wait for an answer can be bounded.
    u_long on = 1;
    ioctlsocket(filler, static_cast<long>(FIONBIO), &on);
#else
    int on = 1;
    ioctl(filler, FIONBIO, &on);
#endif
    // The result is not looked at: a non-blocking connect normally reports that it is still under
    // way, and Connected finds the outcome.
    connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // No answer within half a second shows that the queue is full. The fillers stay open in
    // fillers_ to keep it so for the test's own connect.
    if (!Connected(filler, 500)) return;
  }
  throw std::runtime_error("test server: the connections to " + host + " are all answered");
}

UnansweredPort::~UnansweredPort() = default;
