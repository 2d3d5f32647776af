// The errors the mail components raise and the trace they report to, free of sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "SysUtils.h"

class ETcpIpError : public Exception {
 public:
  using Exception::Exception;
};

class ESocketError : public ETcpIpError {
 public:
  explicit ESocketError(std::uint16_t errorCode)
      : ETcpIpError("Error creating socket"), ErrorCode(errorCode) {}
  // A socket that was made but could not be connected.
  ESocketError(std::uint16_t errorCode, std::string message)
      : ETcpIpError(std::move(message)), ErrorCode(errorCode) {}
  std::uint16_t ErrorCode;  // the sockets library's last error number
};

class EProtocolError : public ETcpIpError {
 public:
  EProtocolError(std::string protocolName, std::uint16_t errorCode, std::string message)
      : ETcpIpError(std::move(message)),
        ErrorCode(errorCode),
        ProtocolName(std::move(protocolName)) {}
  std::uint16_t ErrorCode;  // the failing reply code
  std::string ProtocolName;
};

// The person closed the sign-in without signing in: nothing was sent.
class ESignInCancelled : public ETcpIpError {
 public:
  ESignInCancelled() : ETcpIpError("Sign-in cancelled") {}
};

// A send stopped by the person (or by the program's end) while it ran: the connection
// was closed and nothing more was sent.
class ESendStopped : public ETcpIpError {
 public:
  ESendStopped() : ETcpIpError("Sending was stopped") {}
};

enum TTraceLevel {
  tlCommand,  // a command line was sent (without its CR LF)
  tlReply,    // a reply line was received (without CR and LF)
  tlSocket,   // something happened on a socket
};
using TTraceProc = std::function<void(const std::string& s, TTraceLevel level)>;
