// TLS over a connected socket, through the system's own security package: the client
// handshake with the host as typed, the check of the server's certificate, and the
// records of the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "MailErrors.h"

// The connection under TLS, with its waits bounded and its stop.
class TTlsTransport {
 public:
  virtual ~TTlsTransport() = default;
  // Every byte; raises when the send makes no progress within its bound or was
  // stopped. A connection that is gone shows in the reply that then never comes.
  virtual void SendAll(const char* bytes, std::size_t size) = 0;
  // Some bytes by `deadline`: their count, 0 at the end of the connection; raises when
  // nothing came in time or the send was stopped.
  virtual int ReceiveSome(char* buffer, int size, std::int64_t deadline) = 0;
};

class TTlsStream {
 public:
  virtual ~TTlsStream() = default;
  // Sends bytes as records (one for a line).
  virtual void Send(const std::string& bytes) = 0;
  // Appends what arrives, waiting until `deadline` at most (a steady-clock moment in
  // milliseconds); false when the connection ended or the time ran out.
  virtual bool Receive(std::string& plain, std::int64_t deadline) = 0;
};

// Makes the handshake over `transport` for `host`, by `deadline` as a whole, TLS 1.2 or
// later, and checks the server's certificate: the system's chain with revocation and SSL
// policy for that host name (or for an IP address typed, the certificate's IP
// addresses), a signature better than SHA-1 and RSA keys of at least 2048 bits below the
// root; and a Diffie-Hellman key exchange of at least 2048 bits. ETcpIpError "The
// server's certificate is not trusted: <reason>." when the certificate fails, a
// handshake refusal for the rest; nothing sent.
std::unique_ptr<TTlsStream> StartTls(TTlsTransport& transport, const std::string& host,
                                     std::int64_t deadline, const TTraceProc& trace);

// The reason shown for a certificate that failed the check: for a policy's error code
// (0 for none) and the chain's trust error bits.
std::string UntrustedReason(std::uint32_t policyError, std::uint32_t chainErrors,
                            const std::string& host);

// What the server's first handshake records show while they are still in clear (TLS 1.2
// and older send all of these unencrypted): the version its hello chose (0 when none
// came), whether it refused every version offered (a protocol_version alert), and the
// size in bits of the prime of a finite-field Diffie-Hellman key exchange message (0 when
// none came; meaningful only when the exchange negotiated is of that kind).
struct TServerFlight {
  std::uint16_t version = 0;
  bool versionRefused = false;
  std::uint32_t dhPrimeBits = 0;
};
TServerFlight ReadServerFlight(const std::string& records);

// The four bytes of a host typed as a dotted IPv4 address; false for a name.
bool Ipv4Literal(const std::string& host, std::uint8_t (&address)[4]);
