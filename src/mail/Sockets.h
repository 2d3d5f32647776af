// The few socket calls the mail units make, on Winsock 1.1 (wsock32) or on POSIX
// sockets. Only the mail sources include this header: it brings in the platform's
// socket headers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "UniqueHandle.h"

#if defined(_WIN32)
#include <winsock.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace sockets {

// A socket's handle as a 32-bit number; -1 is no socket.
using Handle = std::int32_t;
constexpr Handle kNoSocket = -1;

#if defined(_WIN32)

inline SOCKET Native(Handle s) {
  const std::uint32_t bits = static_cast<std::uint32_t>(s);  // a SOCKET is as wide or wider
  return bits;
}

inline int LastError() { return WSAGetLastError(); }
inline bool IsWouldBlock(int error) { return error == WSAEWOULDBLOCK; }
inline bool IsConnectPending(int error) { return error == WSAEWOULDBLOCK; }
inline bool IsNotConnected(int error) { return error == WSAENOTCONN; }

inline int Send(Handle s, const char* bytes, int size) { return ::send(Native(s), bytes, size, 0); }
inline int Receive(Handle s, char* bytes, int size) { return ::recv(Native(s), bytes, size, 0); }
inline int HostName(char* name, int size) { return ::gethostname(name, size); }

#else

inline int Native(Handle s) { return s; }

inline int LastError() { return errno; }
inline bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }
inline bool IsConnectPending(int error) { return error == EINPROGRESS; }
inline bool IsNotConnected(int error) { return error == ENOTCONN; }

// A peer that has gone away gives an error here, not the signal that would end the
// program.
inline int Send(Handle s, const char* bytes, int size) {
  return static_cast<int>(::send(s, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL));
}
inline int Receive(Handle s, char* bytes, int size) {
  return static_cast<int>(::recv(s, bytes, static_cast<std::size_t>(size), 0));
}
inline int HostName(char* name, int size) {
  return ::gethostname(name, static_cast<std::size_t>(size));
}

#endif

// Connects to an IPv4 address and port, both in network byte order.
inline bool ConnectTo(Handle s, std::uint16_t portNetOrder, std::uint32_t addressNetOrder) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = portNetOrder;
  to.sin_addr.s_addr = addressNetOrder;
  return ::connect(Native(s), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

// Sends and receives return at once instead of waiting (would-block); a connect only
// starts (connect pending).
inline bool SetNonBlocking(Handle s) {
#if defined(_WIN32)
  u_long on = 1;
  return ::ioctlsocket(Native(s), static_cast<long>(FIONBIO), &on) == 0;
#else
  int on = 1;
  return ::ioctl(s, FIONBIO, &on) == 0;
#endif
}

// Ends both directions of a connection at once; a wait on it in another thread ends.
inline void ShutdownBoth(Handle s) {
#if defined(_WIN32)
  ::shutdown(Native(s), 2);  // SD_BOTH
#else
  ::shutdown(s, SHUT_RDWR);
#endif
}

// The outcome of a connect that was pending and is now done: 0 when it succeeded.
inline int ConnectError(Handle s) {
  int error = 0;
#if defined(_WIN32)
  int length = sizeof error;
  if (::getsockopt(Native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return LastError();
#else
  socklen_t length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
#endif
  return error;
}

// 0 when the socket has a peer, else the error that asking for it gave.
inline int PeerError(Handle s) {
  sockaddr_in peer{};
#if defined(_WIN32)
  int length = sizeof peer;
#else
  socklen_t length = sizeof peer;
#endif
  return ::getpeername(Native(s), reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? 0
                                                                                    : LastError();
}

// Waits until the socket has something to receive (bytes, the peer's close or an
// error), or with `forSending` until it can take bytes to send (a pending connect:
// until it is done, either way), or `milliseconds` have passed. False when the time
// ran out.
inline bool WaitReady(Handle s, int milliseconds, bool forSending) {
#if defined(_WIN32)
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_SET(Native(s), &ready);
  FD_ZERO(&failed);
  FD_SET(Native(s), &failed);  // a failed connect shows here on Windows
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // An error counts as ready: the receive or send that follows reports it.
  return ::select(0, forSending ? nullptr : &ready, forSending ? &ready : nullptr,
                  forSending ? &failed : nullptr, &wait) != 0;
#else
  if (s < 0) return true;  // poll would wait the whole time; the call that follows reports it
  pollfd entry{s, static_cast<short>(forSending ? POLLOUT : POLLIN), 0};
  int result;
  do result = ::poll(&entry, 1, milliseconds);
  while (result < 0 && errno == EINTR);
  return result != 0;
#endif
}

// How many bytes can be received at once without waiting (0 when that is not known).
inline int BytesWaiting(Handle s) {
#if defined(_WIN32)
  u_long waiting = 0;
  return ::ioctlsocket(Native(s), FIONREAD, &waiting) == 0 ? static_cast<int>(waiting) : 0;
#else
  int waiting = 0;
  return ::ioctl(s, FIONREAD, &waiting) == 0 ? waiting : 0;
#endif
}

inline std::uint16_t PortToNet(std::uint16_t port) { return htons(port); }
inline std::uint32_t AddressToHost(std::uint32_t address) { return ntohl(address); }
inline std::uint32_t DottedToAddress(const char* text) { return ::inet_addr(text); }

// The first IPv4 address (network byte order) of a name's entry. False when there is
// no entry or it holds no address.
inline bool FirstAddress(const char* name, std::uint32_t& address) {
  const hostent* entry = ::gethostbyname(name);
  if (!entry || entry->h_length <= 0 || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
  std::uint32_t first = 0;
  std::memcpy(&first, entry->h_addr_list[0],
              std::min(static_cast<std::size_t>(entry->h_length), sizeof first));
  address = first;
  return true;
}

// The official (canonical) name of a name's entry. False when there is no entry.
inline bool OfficialName(const char* name, std::string& official) {
  const hostent* entry = ::gethostbyname(name);
  if (!entry) return false;
  official = entry->h_name ? entry->h_name : "";
  return true;
}

// The one owner of a socket (UniqueHandle.h): the only place that closes one.
struct SocketKind {
  using Handle = sockets::Handle;
  static Handle None() { return kNoSocket; }
#if defined(_WIN32)
  static void Close(Handle s) { ::closesocket(Native(s)); }
#else
  static void Close(Handle s) { ::close(s); }
#endif
};
using UniqueSocket = UniqueHandle<SocketKind>;

// A socket made now, under its owner; it holds none when no socket could be made.
inline UniqueSocket OpenStream() {
#if defined(_WIN32)
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  return UniqueSocket(s == INVALID_SOCKET ? kNoSocket : static_cast<Handle>(s));
#else
  return UniqueSocket(::socket(AF_INET, SOCK_STREAM, 0));
#endif
}

}  // namespace sockets
