// Line-break normalisation of 8-bit ANSI text. Portable.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The lead bytes of a double-byte code page: a lead byte and the byte after it form
// one character, so that second byte is never taken for CR or LF. Single-byte code
// pages have none.
class LeadByteSet {
 public:
  LeadByteSet() = default;
  // Inclusive ranges, as a code page lists them.
  LeadByteSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges);
  void AddRange(unsigned char first, unsigned char last);

  bool Contains(unsigned char byte) const { return lead_[byte]; }
  bool Empty() const { return empty_; }
  // Code pages have lead bytes only above 0x7F; a set with lower ones is still
  // honoured, by the byte-wise scan.
  bool HasAsciiLeads() const { return asciiLeads_; }

 private:
  std::array<bool, 256> lead_{};
  bool empty_ = true;
  bool asciiLeads_ = false;
};

// Offset of the first byte at which the text's line breaks are not all CR LF pairs
// (a CR without LF after it, or an LF without CR before it), or npos when the text
// needs no change.
std::size_t FindLineBreakToAdjust(std::string_view text, const LeadByteSet& leadBytes);

// The text with every lone CR and every lone LF turned into CR LF; CR LF pairs, lead
// byte pairs and all other bytes are copied as they are.
std::string AdjustLineBreaks(std::string_view text, const LeadByteSet& leadBytes);

// As above, in place; returns false, leaving the text untouched, when nothing needed
// converting.
bool AdjustLineBreaksInPlace(std::string& text, const LeadByteSet& leadBytes);
