// What the TLS client reads for itself: the server's records in clear (the version it
// chose or refused, the size of a Diffie-Hellman prime) and an IP address typed as the
// host.
#include <gtest/gtest.h>

#include <string>

#include "TlsStream.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// A record of `type` around `payload`, and a handshake message of `type` around `body`.
std::string Record(int type, const std::string& payload) {
  const auto size = static_cast<int>(payload.size());
  return Bytes({type, 3, 3, size >> 8, size & 0xFF}) + payload;
}
std::string Message(int type, const std::string& body) {
  const auto size = static_cast<int>(body.size());
  return Bytes({type, size >> 16, (size >> 8) & 0xFF, size & 0xFF}) + body;
}

constexpr int kHandshake = 22, kAlert = 21, kChangeCipherSpec = 20;
constexpr int kServerHello = 2, kServerKeyExchange = 12;

// A hello choosing `version`, and a DHE key exchange whose prime has `size` bytes, the
// first of them `top` (then the generator, the public value and a signature follow).
std::string Hello(int version) {
  return Message(kServerHello, Bytes({version >> 8, version & 0xFF, 0, 0}));
}
std::string DhKeyExchange(int size, int top) {
  std::string prime(static_cast<std::size_t>(size), '\xAB');
  prime[0] = static_cast<char>(top);
  return Message(kServerKeyExchange,
                 Bytes({size >> 8, size & 0xFF}) + prime + Bytes({0, 1, 2, 0, 1, 7, 4, 1, 0, 0}));
}

TEST(ServerFlight, TellsTheVersionTheRefusalAndThePrimeSize) {
  const std::string exchange = DhKeyExchange(128, 0xFF);
  const std::string hello12 = Hello(0x0303);
  const struct {
    const char* what;
    std::string records;
    std::uint16_t version;
    bool refused;
    std::uint32_t primeBits;
  } cases[] = {
      {"a TLS 1.1 hello", Record(kHandshake, Hello(0x0302)), 0x0302, false, 0},
      {"a protocol_version alert", Record(kAlert, Bytes({2, 70})), 0, true, 0},
      {"another alert", Record(kAlert, Bytes({2, 40})), 0, false, 0},
      {"hello and a 1024-bit prime in one record", Record(kHandshake, hello12 + exchange), 0x0303,
       false, 1024},
      {"the key exchange split over two records",
       Record(kHandshake, hello12 + exchange.substr(0, 50)) +
           Record(kHandshake, exchange.substr(50)),
       0x0303, false, 1024},
      {"a leading zero byte and a top byte of seven bits",
       Record(kHandshake, DhKeyExchange(129, 0).replace(7, 1, 1, '\x7F')), 0, false, 1023},
      {"what follows ChangeCipherSpec is not read",
       Record(kHandshake, hello12) + Record(kChangeCipherSpec, Bytes({1})) +
           Record(kHandshake, exchange),
       0x0303, false, 0},
      {"a record cut short is not read", Record(kHandshake, hello12 + exchange).substr(0, 60), 0,
       false, 0},
      {"a prime longer than its message",
       Record(kHandshake, Message(kServerKeyExchange, Bytes({1, 0, 0xFF}))), 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TServerFlight flight = ReadServerFlight(c.records);
    EXPECT_EQ(flight.version, c.version);
    EXPECT_EQ(flight.versionRefused, c.refused);
    EXPECT_EQ(flight.dhPrimeBits, c.primeBits);
  }
}

TEST(Ipv4Literal, TakesOnlyAPlainDottedAddress) {
  const struct {
    const char* host;
    bool literal;
    std::uint8_t bytes[4];
  } cases[] = {
      {"127.0.16.29", true, {127, 0, 16, 29}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"127.0.16", false, {}},
      {"127.0.16.29.", false, {}},
      {"256.0.0.1", false, {}},
      {"1234.0.0.1", false, {}},
      {"010.0.0.1", false, {}},  // octal to the address parser
      {"1.2.3.4x", false, {}},
      {"mail.example", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(Ipv4Literal(c.host, bytes), c.literal);
    if (c.literal) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], c.bytes[i]) << i;
    }
  }
}

}  // namespace
