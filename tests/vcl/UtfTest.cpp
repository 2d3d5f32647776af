// UTF-8 and UTF-16: the program's text and the windows' text.
#include <gtest/gtest.h>

#include "Utf.h"

namespace {

struct RoundTrip {
  const char* utf8;
  std::u16string utf16;
};

TEST(UtfTest, ValidTextGoesBothWaysUnchanged) {
  const RoundTrip cases[] = {
      {"", u""},
      {"plain ASCII\r\n\t~", u"plain ASCII\r\n\t~"},
      {"\xC3\xA9", u"\u00E9"},                                            // two bytes
      {"\xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC", u"\u2713 \u65E5\u672C"},  // three bytes
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // four bytes: a surrogate pair
      {"p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80q", u"p\u03A9\u65E5\U0001F600q"},
      {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF",  // each length's ends
       u"\u0080 \u07FF \u0800 \uFFFF \U0010FFFF"},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // A zero character is text like any other.
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(Utf8ToUtf16(withZero), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\0b", 3)), withZero);
}

TEST(UtfTest, EachInvalidByteOfUtf8BecomesOneReplacementCharacter) {
  const struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\x80z", u"a\uFFFDz"},                            // a stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // an overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE6\x97", u"\uFFFD\uFFFD"},                      // cut short at the end
      {"\xE6\x97z", u"\uFFFD\uFFFDz"},                    // cut short by ASCII
      {"\xFF\xFE", u"\uFFFD\uFFFD"},                      // bytes that never occur
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
}

TEST(UtfTest, LoneSurrogatesBecomeReplacementCharacters) {
  const struct {
    std::u16string utf16;
    const char* utf8;
  } cases[] = {
      {u"a\xD800z", "a\xEF\xBF\xBDz"},                // a high one without its low one
      {u"a\xDC00z", "a\xEF\xBF\xBDz"},                // a low one alone
      {u"\xD83D", "\xEF\xBF\xBD"},                    // a high one at the end
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the pair's halves swapped
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

#ifdef _WIN32
TEST(UtfTest, WidenAndNarrowAreTheSameForThePlatformsWideStrings) {
  EXPECT_EQ(Widen("p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80q"), L"p\u03A9\u65E5\U0001F600q");
  EXPECT_EQ(Narrow(L"p\u03A9\u65E5\U0001F600q"), "p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80q");
  EXPECT_EQ(Widen("a\x80"), L"a\uFFFD");
  EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}
#endif

}  // namespace
