/*
 * Turns text from a mail server or a settings field into checked values, and encodes sign-in data
 * for sending. Capability lines are split into upper-case words first, so that the keyword
 * comparisons can be exact. The base-64 pair serves the sign-in: the decoder reads the server's
 * prompts, the encoder builds the answers. The functions share no state, and bad input shows as an
 * ETcpIpError for a port and as an empty optional for base 64.
 */
#include "SubmissionText.h"

#include <cctype>

#include "MailErrors.h"

namespace {

std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Runs of blanks count as one separator, and blanks at the end add no empty word because i then
// equals start.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(Upper(text.substr(start, i - start)));
  }
  return words;
}

}  // namespace

TServerField ParseServerField(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return {text, kSmtpPort};
  const std::string port = text.substr(colon + 1);
  unsigned long value = 0;
  // At most five digits keeps value at 99999 or less, so the sum cannot overflow before the range
  // check. "host:" fails as empty, and a second colon fails as a non-digit.
  bool number = !port.empty() && port.size() <= 5;
  for (const char c : port) {
    if (c < '0' || c > '9') number = false;
    if (number) value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (!number || value < 1 || value > 65535)
    throw ETcpIpError("The port of the SMTP server \"" + text +
                      "\" must be a number from 1 to 65535");
  return {text.substr(0, colon), static_cast<std::uint16_t>(value)};
}

TCapabilities ParseCapabilities(const std::vector<std::string>& replyTexts) {
  TCapabilities offered;
  for (std::size_t i = 1; i < replyTexts.size(); ++i) {
    std::vector<std::string> words = Words(replyTexts[i]);
    if (words.empty()) continue;
    // Some servers still write the mechanisms after "AUTH=" as one word.
    if (words[0].rfind("AUTH=", 0) == 0) {
      // "AUTH=LOGIN PLAIN" becomes AUTH, LOGIN, PLAIN. The insert must come first, since the next
      // line overwrites the word it reads.
      words.insert(words.begin() + 1, words[0].substr(5));
      words[0] = "AUTH";
    }
    if (words[0] == "STARTTLS") offered.StartTls = true;
    if (words[0] != "AUTH") continue;
    offered.Auth = true;
    for (std::size_t w = 1; w < words.size(); ++w) {
      if (words[w] == "PLAIN") offered.AuthPlain = true;
      if (words[w] == "LOGIN") offered.AuthLogin = true;
    }
  }
  return offered;
}

std::string Base64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // A group is 24 bits, filled from the top; missing bytes stay zero. The single byte "M" (77)
    // gives the digits 19 and 16, then two pads: "TQ==".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[group >> 18 & 63];
    out += digits[group >> 12 & 63];
    out += left > 1 ? digits[group >> 6 & 63] : '=';
    out += left > 2 ? digits[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else {
      return std::nullopt;
    }
    if (padding > 0) return std::nullopt;  // nothing after the padding
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    // A byte is ready once 8 bits are pending: "TQ" gives 12 bits, 1232, and 1232 >> 4 is 77, "M";
    // the 4 bits left over are dropped. Older bits stay in group, so the mask is needed.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

std::string PlainResponse(std::string_view user, std::string_view password) {
  std::string message;
  // Appended as a char, because a "\0" literal would count as an empty string and add nothing.
  message += '\0';
  message += user;
  message += '\0';
  message += password;
  std::string encoded = Base64(message);
  WipeString(message);
  return encoded;
}

void WipeString(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  // Clearing comes last: it sets the size to 0, and the loop would then overwrite nothing.
  secret.clear();
}
