#include "MailText.h"

#include <algorithm>
#include <chrono>

#include "SysUtils.h"

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool AddLineByte(std::string& line, char byte) {
  if (byte == '\n') return true;
  if (byte != '\r') line += byte;
  return false;
}

TReplyLine ParseReplyLine(const std::string& line) {
  const std::string code = line.substr(0, 3);
  TReplyLine reply;
  // Read as decimal: the platform's conversion would also take "$" and hexadecimal.
  if (code.find('$') != std::string::npos || !TryStrToInt(code, reply.Code))
    throw EConvertError("'" + code + "' is not a valid integer value");
  if (line.size() > 4) reply.Text = line.substr(4);
  return reply;
}

bool ReplyContinues(const std::string& line) { return line.find('-') == 3; }

void AppendDataLine(std::string& wire, std::string_view line) {
  if (!line.empty() && line.front() == '.') wire += '.';
  wire += line;
}

std::string DataLine(const std::string& line) {
  std::string wire;
  AppendDataLine(wire, line);
  return wire;
}

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, unsigned char byte) {
  out += '=';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The bytes of the UTF-8 sequence that begins at `text[i]` (1 for a stray byte).
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// "=?utf-8?Q?...?=" words for `text`, each at most `longest` characters (and 75), a
// character never split between two.
std::vector<std::string> EncodedWords(std::string_view text, std::size_t longest) {
  static constexpr std::string_view kOpen = "=?utf-8?Q?", kClose = "?=";
  const std::size_t kMax =
      std::max<std::size_t>(std::min<std::size_t>(longest, 75), 24) - kOpen.size() - kClose.size();
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = SequenceLength(text, i);
    std::string piece;
    for (std::size_t k = 0; k < n; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (byte == ' ')
        piece += '_';
      else if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= 'a' && byte <= 'z') || byte == '!' || byte == '*' || byte == '+' ||
               byte == '-' || byte == '/')
        piece += static_cast<char>(byte);
      else
        AppendEscape(piece, byte);
    }
    if (!word.empty() && word.size() + piece.size() > kMax) {
      words.push_back(std::string(kOpen) + word + std::string(kClose));
      word.clear();
    }
    word += piece;
    i += n;
  }
  if (!word.empty()) words.push_back(std::string(kOpen) + word + std::string(kClose));
  return words;
}

}  // namespace

void AppendQuotedPrintable(std::vector<std::string>& lines, std::string_view line) {
  constexpr std::size_t kMaxLine = 76;
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    std::string piece;
    const bool last = i + 1 == line.size();
    // Spaces and tabs stay as they are, but not at the end of a line, where they
    // would be lost.
    if ((byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last))
      piece += static_cast<char>(byte);
    else
      AppendEscape(piece, byte);
    // Room for the soft break's "=" unless this is the line's end.
    const std::size_t room = last ? kMaxLine : kMaxLine - 1;
    if (out.size() + piece.size() > room) {
      // A space or tab must not end the line before the soft break either.
      out += '=';
      lines.push_back(std::move(out));
      out.clear();
    }
    out += piece;
  }
  lines.push_back(std::move(out));
}

std::vector<std::string> HeaderLines(std::string_view name, std::string_view value) {
  std::string first = std::string(name) + ": ";
  if (IsAscii(value)) return {first + std::string(value)};
  // The value's words: a run of words that hold other characters becomes encoded
  // words as one (with its inner spaces); ASCII words stay as they are.
  std::vector<std::string> tokens;
  std::size_t i = 0;
  std::string run;
  auto flushRun = [&] {
    if (run.empty()) return;
    // Each word fits on the field's first line after its name.
    for (std::string& word : EncodedWords(run, 76 - first.size()))
      tokens.push_back(std::move(word));
    run.clear();
  };
  while (i < value.size()) {
    const std::size_t start = value.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    std::size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view word = value.substr(start, end - start);
    if (IsAscii(word)) {
      flushRun();
      tokens.emplace_back(word);
    } else {
      if (!run.empty()) run += ' ';
      run += word;
    }
    i = end;
  }
  flushRun();
  std::vector<std::string> lines;
  std::string line = first;
  bool lineHasWord = false;
  for (const std::string& token : tokens) {
    if (lineHasWord && line.size() + 1 + token.size() > 76) {
      lines.push_back(std::move(line));
      line = " " + token;
    } else {
      if (lineHasWord) line += ' ';
      line += token;
    }
    lineHasWord = true;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::vector<std::u16string_view> SplitDisplayLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find(u"\r\n"); at != std::u16string_view::npos;
       at = text.find(u"\r\n", start)) {
    std::size_t end = at;
    if (end > start && text[end - 1] == u'\r') --end;  // a soft break
    lines.push_back(text.substr(start, end - start));
    start = at + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
