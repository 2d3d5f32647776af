// The rules of Find and Replace over UTF-16 text: case, whole words, both directions,
// the wrap round the ends, nothing found, and what Replace All puts in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextSearch.h"

namespace {

using textsearch::npos;

// One search and its expected result. Each case runs on its own, so a row can be added or moved
// without touching the others.
struct FindCase {
  const char* name;
  std::u16string text;
  std::u16string what;
  // The caret, as an offset in UTF-16 units. Downwards a match must start at or after it, upwards
  // it must end at or before it; failing that, the search goes on from the other end.
  std::size_t from;
  bool matchCase, wholeWord, down;
  // Offset of the match's first unit, in both directions, or npos.
  std::size_t found;
};

TEST(TextSearchTest, FindsByCaseWordAndDirectionRoundTheEnds) {
  // Upwards in "ab ab ab" from 7, the match at 6 ends at 8 and is passed over, so the one at 3,
  // ending at 5, is found. A match round the caret, such as "needle" at 3 to 9 with the caret at
  // 5, fits neither direction at first and is found after the wrap. For whole words, ".b" in
  // "a.b.c" counts although a letter stands before it, because the searched text itself begins
  // with a sign there.
  const std::vector<FindCase> cases = {
      {"down from the start", u"one two one", u"one", 0, false, false, true, 0},
      {"down past the caret", u"one two one", u"one", 1, false, false, true, 8},
      {"down wraps to the start", u"one two one", u"one", 9, false, false, true, 0},
      {"down at the last possible start", u"xxab", u"ab", 2, false, false, true, 2},
      {"case ignored", u"Alpha ALPHA", u"alpha", 1, false, false, true, 6},
      {"case matched skips other cases", u"Alpha ALPHA alpha", u"alpha", 0, true, false, true, 12},
      {"case matched, none", u"Alpha ALPHA", u"alpha", 0, true, false, true, npos},
      {"whole word skips inside words", u"cat concat cat", u"cat", 1, false, true, true, 11},
      {"whole word at punctuation", u"(cat), scatter", u"cat", 0, false, true, true, 1},
      {"whole word, underscore is a letter", u"a_cat cat", u"cat", 0, false, true, true, 6},
      {"whole word, digits are letters", u"cat9 cat", u"cat", 0, false, true, true, 5},
      {"whole word of other scripts", u"\u00e9t\u00e9 t\u00e9", u"t\u00e9", 0, false, true, true,
       4},
      {"whole word of a text that starts with a sign", u"a.b.c", u".b", 0, false, true, true, 1},
      {"whole word, none", u"concatenate", u"cat", 0, false, true, true, npos},
      {"up from the end", u"ab ab ab", u"ab", 8, false, false, false, 6},
      {"up ends at or before the caret", u"ab ab ab", u"ab", 7, false, false, false, 3},
      {"up wraps to the end", u"ab xx ab", u"ab", 1, false, false, false, 6},
      {"up from the start wraps", u"ab ab", u"ab", 0, false, false, false, 3},
      {"up with case matched", u"Ab ab AB", u"AB", 8, true, false, false, 6},
      {"up with case ignored", u"Ab ab xx", u"AB", 8, false, false, false, 3},
      {"up with whole word", u"cat cats", u"cat", 8, false, true, false, 0},
      {"only match is under the caret, down", u"xx needle xx", u"needle", 5, false, false, true, 3},
      {"only match is under the caret, up", u"xx needle xx", u"needle", 5, false, false, false, 3},
      {"across a line break", u"one\r\ntwo", u"e\r\nt", 0, false, false, true, 2},
      {"nothing found", u"abc", u"abd", 0, false, false, true, npos},
      {"longer than the text", u"ab", u"abc", 0, false, false, true, npos},
      {"empty search text", u"abc", u"", 0, false, false, true, npos},
      {"empty notes", u"", u"a", 0, false, false, false, npos},
      {"caret past the end", u"ab", u"ab", 99, false, false, true, 0},
  };
  for (const FindCase& c : cases) {
    // Made anew for each case, so no flag carries over from the row before.
    textsearch::Options options;
    options.matchCase = c.matchCase;
    options.wholeWord = c.wholeWord;
    options.down = c.down;
    EXPECT_EQ(textsearch::Find(c.text, c.what, c.from, options), c.found) << c.name;
  }
}

// FindAll gives the places and ReplaceSpan builds the new text from the first match's start to the
// last one's end. What lies outside stays out of the result: the full stop after the last "cat" is
// missing from "dog concat dog".
TEST(TextSearchTest, ReplaceAllReplacesEveryMatchOnceBetweenTheFirstAndTheLast) {
  struct ReplaceCase {
    const char* name;
    std::u16string text, what, with;
    bool matchCase, wholeWord;
    // Offsets in the original text, in rising order and without overlap: in "aaaa" a match of "aa"
    // at 0 moves the search on to 2, not 1. Since they refer to the original, a replacement that
    // contains the searched text, such as "abab" for "ab", is not replaced again.
    std::vector<std::size_t> matches;
    // Empty both when nothing matched and when a lone match is replaced by nothing, so it is the
    // list of matches that tells the two apart.
    std::u16string span;
  } const cases[] = {
      {"every one", u"a-b-a-a", u"a", u"xyz", false, false, {0, 4, 6}, u"xyz-b-xyz-xyz"},
      {"no overlaps", u"aaaa", u"aa", u"b", false, false, {0, 2}, u"bb"},
      {"a replacement holding the text",
       u"ab ab",
       u"ab",
       u"abab",
       false,
       false,
       {0, 3},
       u"abab abab"},
      {"case matched", u"Ab ab", u"ab", u"", true, false, {3}, u""},
      {"whole words only",
       u"cat concat cat.",
       u"cat",
       u"dog",
       false,
       true,
       {0, 11},
       u"dog concat dog"},
      {"none", u"abc", u"x", u"y", false, false, {}, u""},
  };
  for (const ReplaceCase& c : cases) {
    textsearch::Options options;
    options.matchCase = c.matchCase;
    options.wholeWord = c.wholeWord;
    const std::vector<std::size_t> matches = textsearch::FindAll(c.text, c.what, options);
    EXPECT_EQ(matches, c.matches) << c.name;
    // One length serves all matches, since even with case ignored a match has as many units as the
    // searched text.
    EXPECT_EQ(textsearch::ReplaceSpan(c.text, matches, c.what.size(), c.with), c.span) << c.name;
  }
}

}  // namespace
