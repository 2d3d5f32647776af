// Text rules of mail submission, free of sockets: the server field's optional port,
// the capabilities an EHLO reply lists, and the sign-in's encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ports on which the server field picks submission instead of the plain dialogue.
constexpr std::uint16_t kSmtpPort = 25;
constexpr std::uint16_t kStartTlsPort = 587;
constexpr std::uint16_t kImplicitTlsPort = 465;

// The server field split at its first colon: "host" is port 25; "host:NNN" names the
// port, which must be a decimal number from 1 to 65535 (ETcpIpError otherwise, before
// anything is looked up or connected).
struct TServerField {
  std::string Host;
  std::uint16_t Port = kSmtpPort;
};
TServerField ParseServerField(const std::string& text);

// What a server's EHLO reply offers: its lines' texts after the code, the first (the
// server's name) not counted. Keywords and mechanisms in any case.
struct TCapabilities {
  bool StartTls = false;
  bool Auth = false;
  bool AuthPlain = false;
  bool AuthLogin = false;
};
TCapabilities ParseCapabilities(const std::vector<std::string>& replyTexts);

std::string Base64(std::string_view bytes);
// The bytes of base-64 text; none when it is not base 64.
std::optional<std::string> FromBase64(std::string_view text);
// The initial response of AUTH PLAIN: NUL user NUL password, in base 64.
std::string PlainResponse(std::string_view user, std::string_view password);

// Overwrites a string's bytes in a way the compiler keeps, then empties it: for texts
// that held a password.
void WipeString(std::string& secret);
