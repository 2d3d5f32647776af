// Where the memo may wrap a line and where a word starts, over UTF-16 text. Portable:
// the memo's word-break procedure is a thin adapter over these rules.
//
// A break opportunity lies before a character: after the spaces that follow a word,
// after a tab, a hyphen or a dash, between two ideographs, kana or Hangul syllables,
// and after a line break; never before a closing bracket or punctuation, inside a
// number, or after an opening bracket. The text given is what the edit control hands
// over: a line or paragraph from its start, `count` characters long.
#pragma once

#include <cstddef>
#include <string_view>

namespace wordbreak {

// True when a line may break before text[index]. Never before the first character
// (the start of what was given) nor at or after the end.
bool BreakBefore(std::u16string_view text, std::size_t index);

// The start of the word left of index: the last break opportunity before index, or 0.
std::size_t WordLeft(std::u16string_view text, std::size_t index);

// The start of the word right of index: the first break opportunity at or after
// index, or the end of the text; an index at or past the end is returned as it is.
std::size_t WordRight(std::u16string_view text, std::size_t index);

// True for the characters that separate words (spaces and line breaks), which the
// memo counts as white space.
bool IsDelimiter(std::u16string_view text, std::size_t index);

}  // namespace wordbreak
