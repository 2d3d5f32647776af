// Text rules of the mail dialogue, free of sockets: how received bytes make lines,
// how a reply line is read, and how a message line goes out after DATA.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Adds one received byte to a line being collected: CR is dropped, LF ends the line
// (true), every other byte is appended.
bool AddLineByte(std::string& line, char byte);

// The code and text of a server reply's first line: the code is its first three
// characters read as a decimal number (EConvertError "'%s' is not a valid integer
// value" when they are not one), the text everything from its fifth character on.
struct TReplyLine {
  int Code = 0;
  std::string Text;
};
TReplyLine ParseReplyLine(const std::string& line);

// True for the lines of a multi-line reply that more lines follow ("250-...").
bool ReplyContinues(const std::string& line);

// A message line as it is sent after DATA, without its CR LF: a line that begins with
// "." gets one more in front, so that the receiver's removal of it gives the line back.
std::string DataLine(const std::string& line);
// The same, appended to `wire`.
void AppendDataLine(std::string& wire, std::string_view line);

// Milliseconds on the steady clock, for the deadlines of replies.
std::int64_t SteadyMs();

// True when every byte is US-ASCII (below 0x80).
bool IsAscii(std::string_view text);

// One line of text (UTF-8) in quoted-printable, appended to `lines` as lines of at most
// 76 characters, each but the last ending in the soft break "=".
void AppendQuotedPrintable(std::vector<std::string>& lines, std::string_view line);

// The line(s) of a header field: "Name: value" as it is for an ASCII value; otherwise
// the words holding other characters as encoded words (UTF-8, "Q"), folded onto lines
// that begin with a space so that no line passes 76 characters where it can be helped.
std::vector<std::string> HeaderLines(std::string_view name, std::string_view value);

// The display lines of an edit control's text read with its soft line breaks marked
// ("\r\r\n" where a line wraps, "\r\n" where the text breaks), each without its break;
// a last empty line is no line. Views into `text`.
std::vector<std::u16string_view> SplitDisplayLines(std::u16string_view text);
