// TLS over a connected socket, through the system's own security package: the client
// handshake with the host as typed, the check of the server's certificate, and the
// records of the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MailErrors.h"

class TTlsStream {
 public:
  virtual ~TTlsStream() = default;
  // Sends bytes as records (one for a line).
  virtual void Send(const std::string& bytes) = 0;
  // Appends what arrives, waiting until `deadline` at most (a steady-clock moment in
  // milliseconds); false when the connection ended or the time ran out.
  virtual bool Receive(std::string& plain, std::int64_t deadline) = 0;
};

// Makes the handshake on `socket` for `host`, TLS 1.2 or later, and checks the server's
// certificate: the system's chain and SSL policy for that host name. ETcpIpError "The
// server's certificate is not trusted: <reason>." when the check fails, nothing sent.
std::unique_ptr<TTlsStream> StartTls(std::int32_t socket, const std::string& host,
                                     std::int64_t deadline, const TTraceProc& trace);

// The reason shown for a certificate that failed the check: for a policy's error code
// (0 for none) and the chain's trust error bits.
std::string UntrustedReason(std::uint32_t policyError, std::uint32_t chainErrors,
                            const std::string& host);
