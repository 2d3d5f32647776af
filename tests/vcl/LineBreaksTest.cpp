// Line-break normalisation of ANSI text, single- and double-byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "LineBreaks.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

const LeadByteSet kSingleByte;
// The lead bytes of the Japanese code page (932).
const LeadByteSet kJapanese{{0x81, 0x9F}, {0xE0, 0xFC}};

// The conversion one byte at a time, as plainly as it can be written.
struct Reference {
  std::string out;
  std::size_t first = npos;  // first byte that needs converting
};

Reference Walk(std::string_view text, const LeadByteSet& lead) {
  Reference r;
  std::size_t i = 0;
  auto lone = [&] {
    if (r.first == npos) r.first = i;
    r.out += "\r\n";
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      r.out += "\r\n";
      i += 2;
    } else if (c == '\r' || c == '\n') {
      lone();
      i += 1;
    } else if (lead.Contains(static_cast<unsigned char>(c))) {
      r.out += text.substr(i, 2);  // one byte only when the lead byte ends the text
      i += 2;
    } else {
      r.out += c;
      i += 1;
    }
  }
  return r;
}

// Checks all three entry points against the reference walk.
void ExpectLikeWalk(const std::string& text, const LeadByteSet& lead, const std::string& label) {
  SCOPED_TRACE(label);
  const Reference want = Walk(text, lead);
  EXPECT_EQ(FindLineBreakToAdjust(text, lead), want.first);
  EXPECT_EQ(AdjustLineBreaks(text, lead), want.out);
  std::string inPlace = text;
  EXPECT_EQ(AdjustLineBreaksInPlace(inPlace, lead), want.first != npos);
  EXPECT_EQ(inPlace, want.out);
}

std::string Printable(std::string_view text) {
  std::string s;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\r')
      s += "\\r";
    else if (c == '\n')
      s += "\\n";
    else if (c < 0x20 || c >= 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    } else
      s += static_cast<char>(c);
  }
  return s;
}

struct Case {
  std::string text;
  std::string expected;
  std::size_t first;
};

TEST(LineBreaks, SingleByteCases) {
  const Case cases[] = {
      {"", "", npos},
      {"abc", "abc", npos},
      {"a\r\nb", "a\r\nb", npos},
      {"a\rb", "a\r\nb", 1},
      {"a\nb", "a\r\nb", 1},
      {"a\r\r\nb", "a\r\n\r\nb", 1},
      {"a\n\rb", "a\r\n\r\nb", 1},
      {"a\n\nb", "a\r\n\r\nb", 1},
      {"\n", "\r\n", 0},
      {"\r", "\r\n", 0},
      {"\n\r\n", "\r\n\r\n", 0},
      {"abc\r", "abc\r\n", 3},
      {"abc\r\n", "abc\r\n", npos},
      {"abc\n", "abc\r\n", 3},
      {"x\r\ny\rz\nw", "x\r\ny\r\nz\r\nw", 4},
      // Without lead bytes, high bytes are ordinary characters.
      {"\x81\n", "\x81\r\n", 1},
      {"\x81\r\n", "\x81\r\n", npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    EXPECT_EQ(FindLineBreakToAdjust(c.text, kSingleByte), c.first);
    EXPECT_EQ(AdjustLineBreaks(c.text, kSingleByte), c.expected);
    ExpectLikeWalk(c.text, kSingleByte, "reference");
  }
}

TEST(LineBreaks, TrailBytesAreNotLineBreaks) {
  const Case cases[] = {
      {"\x81\n", "\x81\n", npos},     // LF is the trail byte
      {"\x81\r\n", "\x81\r\r\n", 2},  // CR is the trail byte, the LF is lone
      {"\x81\r", "\x81\r", npos},
      {"\xE0\r\r\n", "\xE0\r\r\n", npos},  // trail CR, then a pair
      {"\xFC\n\n", "\xFC\n\r\n", 2},
      {"a\x81", "a\x81", npos},  // lead byte at the very end
      {"a\n\x81", "a\r\n\x81", 1},
      {"\x81\x81\n", "\x81\x81\r\n", 2},  // the second 0x81 is a trail byte
      {"\xA0\n", "\xA0\r\n", 1},          // 0xA0 is a single-byte character
      {"\x80\r", "\x80\r\n", 1},
      {"\x9F\n\xE0\r", "\x9F\n\xE0\r", npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    EXPECT_EQ(FindLineBreakToAdjust(c.text, kJapanese), c.first);
    EXPECT_EQ(AdjustLineBreaks(c.text, kJapanese), c.expected);
    ExpectLikeWalk(c.text, kJapanese, "reference");
  }
}

// The scan looks at 16 bytes at a time: put every short pattern at every offset
// around the first two block boundaries, in texts of lengths that end inside, at and
// just past a block.
TEST(LineBreaks, PatternsAcrossBlockBoundaries) {
  const std::vector<std::string> patterns = {
      "\r",     "\n",       "\r\n",   "\n\r", "\r\r\n",     "\n\n",   "\r\n\r\n",
      "\x81\n", "\x81\r\n", "\x81\r", "\x81", "\x81\x81\n", "\xA0\n", "\xE0\r\r",
  };
  const LeadByteSet* sets[] = {&kSingleByte, &kJapanese};
  for (const auto& pattern : patterns) {
    for (std::size_t at = 0; at <= 140; ++at) {
      for (std::size_t length :
           {at + pattern.size(), std::size_t{16}, std::size_t{33}, std::size_t{64}, std::size_t{65},
            std::size_t{128}, std::size_t{129}, std::size_t{150}}) {
        if (length < at + pattern.size()) continue;
        for (char filler : {'x', '\xA0'}) {  // 0xA0 sends double-byte blocks to the walk
          std::string text(length, filler);
          text.replace(at, pattern.size(), pattern);
          for (const LeadByteSet* lead : sets)
            ExpectLikeWalk(text, *lead, Printable(text) + (lead->Empty() ? " single" : " double"));
        }
      }
    }
  }
}

// A lead byte below 0x80 is no code page's, but the set still holds for it.
TEST(LineBreaks, LowLeadBytesAreHonoured) {
  const LeadByteSet lowLead{{0x41, 0x41}};
  for (std::size_t before : {0u, 15u, 63u, 64u, 100u}) {
    const std::string text = std::string(before, 'x') + "A\n" + std::string(70, 'y') + "A\r";
    ExpectLikeWalk(text, lowLead, Printable(text));
  }
}

// Two breaks far apart, so that the first is settled by one block and the second by
// another, with good pairs before, between and after.
TEST(LineBreaks, TwoLoneBreaksInDifferentBlocks) {
  for (std::size_t a = 0; a < 140; a += 3) {
    for (std::size_t b = a + 2; b < 175; b += 5) {
      std::string text;
      for (int i = 0; i < 45; ++i) text += "ab\r\n";
      text[a] = '\n';
      text[b] = '\r';
      ExpectLikeWalk(text, kSingleByte, Printable(text));
      ExpectLikeWalk(text, kJapanese, Printable(text));
    }
  }
}

TEST(LineBreaks, RandomTextsMatchTheReference) {
  // Bytes that matter to the rules, plus fillers; lengths cover several blocks.
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', '\x81', '\xE0', '\xA0', '\x40', '\0'};
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<std::size_t> lengthOf(0, 100);
  std::uniform_int_distribution<unsigned> breakEvery(1, 4);
  for (int round = 0; round < 3000; ++round) {
    std::string text(lengthOf(random), 'a');
    // Mostly ordinary text, thinly sprinkled with the special bytes.
    const unsigned density = breakEvery(random);
    for (char& c : text)
      if (random() % (density * 4) == 0) c = alphabet[pick(random)];
    ExpectLikeWalk(text, kSingleByte, Printable(text));
    ExpectLikeWalk(text, kJapanese, Printable(text));
    if (HasFailure()) break;
  }
}

TEST(LineBreaks, InPlaceLeavesGoodTextAlone) {
  for (std::string text : {std::string(), std::string("a\r\nb\r\n"), std::string(100, 'z'),
                           std::string("\x81\n\x81\r", 4)}) {
    const std::string before = text;
    const char* storage = text.data();
    EXPECT_FALSE(AdjustLineBreaksInPlace(text, kJapanese)) << Printable(before);
    EXPECT_EQ(text, before);
    EXPECT_EQ(text.data(), storage);
  }
}

TEST(LineBreaks, ConvertedTextNeedsNoMoreChange) {
  const std::string text = "one\rtwo\nthree\r\n\n\r\x81\n\x81\r\n" + std::string(40, 'x') + "\n";
  for (const LeadByteSet* lead : {&kSingleByte, &kJapanese}) {
    const std::string once = AdjustLineBreaks(text, *lead);
    EXPECT_EQ(FindLineBreakToAdjust(once, *lead), npos) << Printable(once);
    EXPECT_EQ(AdjustLineBreaks(once, *lead), once);
  }
}

}  // namespace
