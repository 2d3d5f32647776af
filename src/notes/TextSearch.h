// Finding a text in the notes, over UTF-16: forwards or backwards from a position,
// with or without the case, whole words only or anywhere, wrapping round the ends.
// Portable: the notes window's Find and Replace are a thin layer over these rules.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textsearch {

// Every UTF-16 code unit mapped to its lower-case form: what "not matching the case"
// compares. The platform supplies its own mapping; AsciiFold() knows A-Z only.
using FoldTable = std::array<char16_t, 0x10000>;
const FoldTable& AsciiFold();

struct Options {
  bool matchCase = false;
  bool wholeWord = false;
  bool down = true;
  // The table for a search that does not match the case (ignored when it does).
  const FoldTable* fold = &AsciiFold();
};

inline constexpr std::size_t npos = std::u16string_view::npos;

// True for the characters that make words for "whole word": letters, digits, the
// underscore and the characters of other scripts; false for spaces, line breaks,
// punctuation and symbols.
bool IsWordChar(char16_t c);

// Whether `what` stands at text[at] under the options (case and whole word).
bool MatchesAt(std::u16string_view text, std::size_t at, std::u16string_view what,
               const Options& options);

// Down: the first match that starts at or after `from`, else (wrapping) the first one
// from the start. Up: the last match that ends at or before `from`, else the last one
// in the whole text. npos when there is none, or when `what` is empty.
std::size_t Find(std::u16string_view text, std::u16string_view what, std::size_t from,
                 const Options& options);

// The start of every match from the text's start, none overlapping (the direction is
// not used).
std::vector<std::size_t> FindAll(std::u16string_view text, std::u16string_view what,
                                 const Options& options);

// What Replace All puts in place of the span from the first match's start to the last
// match's end: that span of the text with every match (sorted, not overlapping, each
// `whatLength` long) replaced by `with`. Empty for no matches.
std::u16string ReplaceSpan(std::u16string_view text, const std::vector<std::size_t>& matches,
                           std::size_t whatLength, std::u16string_view with);

}  // namespace textsearch
