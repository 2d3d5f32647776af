// The memo's word breaking: where lines may wrap, and where Ctrl+Left/Right and a
// double-click find a word's start.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "WordBreak.h"

namespace {

// The text with a '|' before every character where a line may break.
std::u16string Marked(std::u16string_view text) {
  std::u16string marked;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (wordbreak::BreakBefore(text, i)) marked += u'|';
    marked += text[i];
  }
  return marked;
}

std::u16string Plain(std::u16string_view marked) {
  std::u16string plain;
  for (char16_t c : marked)
    if (c != u'|') plain += c;
  return plain;
}

// Each case is the text with its breaks marked; '|' itself is never part of a case.
TEST(WordBreakTest, BreaksWhereTheControlWraps) {
  const std::u16string_view cases[] = {
      u"hello |world  |foo   |bar",
      u" |leading",
      u"trailing  ",
      u"a\t|b\t\t|c |d",
      u"well-|known |self-|made |co--|op |-|x |x- |a |- |b",
      u"foo/|bar |foo.bar |1,000.5 |3.14 |(paren) |[brack] |\"quo\" |'sq'",
      u"a!|b |a?|b |a;b |a:b",
      u"50% |$30 |#tag |@me |a|+b |a=b |a*b |a&b |a_b |a",
      u"\u20ac100 |100\u20ac |a|\u2014|b |a\u2013|b |a\u2026|b",
      u"\u65e5|\u672c|\u8a9e|\u306e|\u30c6|\u30ad|\u30b9|\u30c8|\u3067|\u3059\u3002|\u3053|\u308c|"
      u"\u306f\u3001|\u30c6|\u30b9|\u30c8\u3002",
      u"\u6f22|\u5b57|ABC|\u6f22|\u5b57 |ABC |\u65e5|\u672c |123|\u65e5|\u672c",
      u"\u300c\u62ec|\u5f27\u300d|\uff08\u5168|\u89d2\uff09\u3001\u3002\u30fc\u3005\u3041\u30a1",
      u"\ud55c|\uad6d|\uc5b4 |\ud14d|\uc2a4|\ud2b8",
      u"\u03a9\u03bc\u03ad\u03b3\u03b1 |\u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430",
      u"a\r\n|b\r\n|\r\n|c\n|d\r|e",
      u"e\u0301te\u0301 |x\u0301y",
      u"no\u00a0break |here\u2060",
      u"zero\u200b|width",
      u"pq\U0001F600|\u65e5",
  };
  for (std::u16string_view marked : cases) {
    const std::u16string text = Plain(marked);
    EXPECT_EQ(Marked(text), marked) << std::string(text.begin(), text.end());
  }
}

TEST(WordBreakTest, WordStartsLeftAndRight) {
  // "one two  three": words start at 0, 4 and 9.
  const std::u16string_view text = u"one two  three";
  struct Case {
    std::size_t index, left, right;
  };
  const Case cases[] = {
      {0, 0, 4}, {1, 0, 4}, {3, 0, 4},   {4, 0, 4},   {5, 4, 9},
      {8, 4, 9}, {9, 4, 9}, {10, 9, 14}, {14, 9, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordbreak::WordLeft(text, c.index), c.left) << c.index;
    EXPECT_EQ(wordbreak::WordRight(text, c.index), c.right) << c.index;
  }
  // Nothing given, or an index past the end (a caret between CR and LF asks so): to the
  // right it stays, to the left it goes to the last word.
  EXPECT_EQ(wordbreak::WordLeft(u"", 0), 0u);
  EXPECT_EQ(wordbreak::WordRight(u"", 0), 0u);
  EXPECT_EQ(wordbreak::WordRight(text, 20), 20u);
  EXPECT_EQ(wordbreak::WordLeft(text, 20), 9u);
  // A zero ends the text early, as it ends the control's.
  EXPECT_EQ(wordbreak::WordRight(std::u16string_view(u"ab\0cd e", 7), 1), 2u);
}

TEST(WordBreakTest, DelimitersAreSpacesAndSeparators) {
  const std::u16string_view text = u"a b\tc\u3000d\u200be\u2028f\r\n\u00a0";
  std::u16string delimiters;
  for (std::size_t i = 0; i <= text.size(); ++i)
    delimiters += wordbreak::IsDelimiter(text, i) ? u'd' : u'.';
  EXPECT_EQ(delimiters, u".d.....d.d.....");
}

TEST(WordBreakTest, LongRunsAndRowsOfSpaces) {
  // A run without any break, the way a pasted line of data comes: one word.
  std::u16string run(1 << 16, u'x');
  run += u" y";
  EXPECT_EQ(wordbreak::WordRight(run, 5), run.size() - 1);
  EXPECT_EQ(wordbreak::WordLeft(run, run.size() - 2), 0u);
  // A long row of spaces belongs to the word before it.
  std::u16string spaces = u"a" + std::u16string(1 << 16, u' ') + u"b";
  EXPECT_EQ(wordbreak::WordRight(spaces, 1), spaces.size() - 1);
}

}  // namespace
