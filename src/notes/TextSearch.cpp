/*
 * Searches UTF-16 text unit by unit, comparing units as they are or through a fold table. Find
 * limits the start position to the text, runs one pass in the chosen direction and, when that
 * fails, a second over the starts the first left out. FindAll repeats the forward pass, and its
 * positions are what ReplaceSpan expects. When the case is not matched, the options' fold pointer
 * is followed unchecked, so it must not be null.
 */
#include "TextSearch.h"

#include <algorithm>

namespace textsearch {

namespace {

bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

char16_t Folded(char16_t c, const Options& options) {
  return options.matchCase ? c : (*options.fold)[c];
}

}  // namespace

const FoldTable& AsciiFold() {
  // Built at the first call and kept until the program ends, so the pointer that Options takes by
  // default stays valid.
  static const FoldTable table = [] {
    FoldTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char16_t>(i);
    for (char16_t c = u'A'; c <= u'Z'; ++c) t[c] = static_cast<char16_t>(c - u'A' + u'a');
    return t;
  }();
  return table;
}

// Surrogate halves fall in none of the excluded ranges, so an emoji written as a pair counts as
// word characters.
bool IsWordChar(char16_t c) {
  if (c < 0x80)
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  // Latin-1's spaces, punctuation and signs, and the multiplication and division signs.
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  // General punctuation and spaces, currency signs, arrows to miscellaneous symbols,
  // the ideographic space and punctuation, the full-width punctuation, the BOM.
  return !(InRange(c, 0x2000, 0x206F) || InRange(c, 0x20A0, 0x20CF) || InRange(c, 0x2190, 0x2BFF) ||
           InRange(c, 0x3000, 0x303F) || InRange(c, 0xFF00, 0xFF0F) || InRange(c, 0xFF1A, 0xFF20) ||
           InRange(c, 0xFF3B, 0xFF40) || InRange(c, 0xFF5B, 0xFF65) || c == 0xFEFF);
}

bool MatchesAt(std::u16string_view text, std::size_t at, std::u16string_view what,
               const Options& options) {
  // Subtracting only after `at` is known to lie within the text avoids the overflow that at +
  // what.size() could have.
  if (what.empty() || at > text.size() || text.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Folded(text[at + i], options) != Folded(what[i], options)) return false;
  if (!options.wholeWord) return true;
  const std::size_t end = at + what.size();
  // An edge is free at the end of the text or when either unit meeting there is no word character:
  // "cat" is refused in "cats", but "cat," is found in "cat,s".
  const bool startFree = at == 0 || !IsWordChar(text[at - 1]) || !IsWordChar(what.front());
  const bool endFree = end == text.size() || !IsWordChar(text[end]) || !IsWordChar(what.back());
  return startFree && endFree;
}

namespace {

// The first match starting in [from, last], or npos.
std::size_t Forward(std::u16string_view text, std::u16string_view what, std::size_t from,
                    std::size_t last, const Options& options) {
  if (text.size() < what.size()) return npos;
  last = std::min(last, text.size() - what.size());
  // Here find has already compared the units, so MatchesAt is needed only for the word edges. A
  // refused hit moves on by one unit, as the next may overlap it.
  if (options.matchCase) {
    // The library's search of the first character does the long run.
    for (std::size_t at = text.find(what, from); at != npos && at <= last;
         at = text.find(what, at + 1))
      if (!options.wholeWord || MatchesAt(text, at, what, options)) return at;
    return npos;
  }
  const FoldTable& fold = *options.fold;
  const char16_t first = fold[what.front()];
  for (std::size_t at = from; at <= last; ++at)
    if (fold[text[at]] == first && MatchesAt(text, at, what, options)) return at;
  return npos;
}

// The last match starting in [first, start], or npos.
std::size_t Backward(std::u16string_view text, std::u16string_view what, std::size_t first,
                     std::size_t start, const Options& options) {
  if (text.size() < what.size()) return npos;
  start = std::min(start, text.size() - what.size());
  const char16_t head = Folded(what.front(), options);
  // Testing before lowering lets index 0 be tried and still ends the loop: with first 0 and start
  // 2 it tries 2, 1, 0.
  for (std::size_t at = start + 1; at-- > first;)
    if (Folded(text[at], options) == head && MatchesAt(text, at, what, options)) return at;
  return npos;
}

}  // namespace

std::size_t Find(std::u16string_view text, std::u16string_view what, std::size_t from,
                 const Options& options) {
  if (what.empty() || text.size() < what.size()) return npos;
  from = std::min(from, text.size());
  const std::size_t lastStart = text.size() - what.size();
  if (options.down) {
    const std::size_t found = Forward(text, what, from, lastStart, options);
    // From 0 the first pass has tried every start, and from - 1 below would wrap.
    if (found != npos || from == 0) return found;
    // Round from the start up to the matches that begin before `from`.
    return Forward(text, what, 0, std::min(from - 1, lastStart), options);
  }
  // With 3 units sought from 10 in a text of 12, this pass tries starts 7 to 0 and the second 9
  // and 8.
  if (from >= what.size()) {
    const std::size_t found = Backward(text, what, 0, from - what.size(), options);
    if (found != npos) return found;
  }
  // Round from the end down to the matches that end after `from`.
  const std::size_t floor = from >= what.size() ? from - what.size() + 1 : 0;
  return floor > lastStart ? npos : Backward(text, what, floor, lastStart, options);
}

std::vector<std::size_t> FindAll(std::u16string_view text, std::u16string_view what,
                                 const Options& options) {
  std::vector<std::size_t> matches;
  if (what.empty() || text.size() < what.size()) return matches;
  const std::size_t lastStart = text.size() - what.size();
  // Stepping by the whole length prevents overlaps: "aa" in "aaaa" gives 0 and 2.
  for (std::size_t at = Forward(text, what, 0, lastStart, options); at != npos;
       at = at + what.size() > lastStart
                ? npos
                : Forward(text, what, at + what.size(), lastStart, options))
    matches.push_back(at);
  return matches;
}

std::u16string ReplaceSpan(std::u16string_view text, const std::vector<std::size_t>& matches,
                           std::size_t whatLength, std::u16string_view with) {
  std::u16string span;
  if (matches.empty()) return span;
  std::size_t copied = matches.front();
  for (const std::size_t at : matches) {
    // In "a cat, a cat." with matches 2 and 9 and "dog", the span becomes "dog, a dog". Unsorted
    // or overlapping matches would make this unsigned length wrap.
    span.append(text.substr(copied, at - copied));
    span.append(with);
    copied = at + whatLength;
  }
  return span;
}

}  // namespace textsearch
