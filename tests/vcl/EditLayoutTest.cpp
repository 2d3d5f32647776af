// The display lines computed without the edit control against real controls: every
// paragraph the layout takes must wrap exactly where the control wraps it, for fonts
// with and without kerning, at narrow and wide controls, with and without a scroll bar.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "EditLayout.h"
#include "Handles.h"
#include "StdCtrls.h"

namespace {

// Paragraphs of notes as people write them, and the shapes that wrap badly: words
// longer than a line, runs of spaces, punctuation that may not start a line, a lone
// character, scripts the layout leaves to the control.
std::vector<std::u16string> FixedParagraphs() {
  std::vector<std::u16string> p = {
      u"",
      u"x",
      u"W",
      u"Call Anna about the insurance before Friday, and renew the parking permit (due 12.50).",
      u"AVAWAY To Ty LT Wa Yo, r. P. kV \"quoted\" [brackets] {braces} 1,000.50 50% $30 a+b",
      u"spaces  between   words    and     more      and then a few more words at the end",
      u"a" + std::u16string(300, u'x') + u" short " + std::u16string(120, u'y'),
      std::u16string(500, u'm'),
      u"well-known self-made co--op -x x- a - b / c/d e\u2014f g\u2013h i\u2026j no\u00a0break",
      u"\u00c5ngstr\u00f6m caf\u00e9 na\u00efve \u00fcber Stra\u00dfe \u0141\u00f3d\u017a "
      u"\u0160koda \u0103\u0219\u021b",
      u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 "
      u"\u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 "
      u"\u041f\u0440\u0438\u0432\u0435\u0442",
      u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\u300c\u62ec\u5f27\u300d",
      u"col\tcol two\t\tthree",
      u"e\u0301 combining and \u05e2\u05d1\u05e8\u05d9\u05ea and "
      u"\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
      u"emoji \U0001F600 and more words after it to make the paragraph wrap somewhere",
      u"trailing spaces wrap too                                                       ",
      u"                                                  leading spaces then words",
  };
  // Runs of words, numbers and punctuation: more of them than the control measures at
  // once, in one paragraph, and the same near the limit.
  std::u16string runs;
  while (runs.size() < 3000) runs += u"at 12:30 (urgent) 0171-5550123 call Bob's 3pm no! ";
  p.push_back(runs);
  p.push_back(runs.substr(0, 700));
  std::u16string digits;
  for (int i = 0; digits.size() < 1200; ++i)
    digits += static_cast<char16_t>(i % 2 ? u'a' + i % 26 : u'0' + i % 10);
  p.push_back(digits);
  return p;
}

// Many paragraphs of words of every length, the same every run.
std::vector<std::u16string> RandomParagraphs() {
  std::mt19937 random(20261225);
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzAVWTYLfi.,;:!?()-'\"0123456789";
  std::vector<std::u16string> paragraphs;
  for (int i = 0; i < 160; ++i) {
    std::u16string p;
    const int words = static_cast<int>(random() % 40);
    for (int w = 0; w < words; ++w) {
      if (w > 0) p.append(1 + random() % 3 == 3 ? 2 : 1, u' ');
      const int length = 1 + static_cast<int>(random() % (random() % 8 == 0 ? 60 : 10));
      for (int k = 0; k < length; ++k) p += letters[random() % letters.size()];
    }
    paragraphs.push_back(p);
  }
  return paragraphs;
}

struct Case {
  const wchar_t* face;
  int height;  // pixels
  int width;   // of the control
  bool scrollBar;
  bool usable = true;  // false for a font with ligatures
};

class EditLayoutTest : public testing::TestWithParam<Case> {};

// The first character of every display line of `edit`.
std::vector<std::size_t> ControlStarts(HWND edit) {
  std::vector<std::size_t> starts;
  const int count = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    starts.push_back(
        static_cast<std::size_t>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0)));
  return starts;
}

TEST_P(EditLayoutTest, TakenParagraphsWrapAsTheControlWrapsThem) {
  const Case c = GetParam();
  const UniqueFont font(CreateFontW(-c.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, DEFAULT_PITCH, c.face));
  ASSERT_TRUE(font);
  const UniqueWindow edit(CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", L"",
      WS_POPUP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | (c.scrollBar ? WS_VSCROLL : 0), 0,
      0, c.width, 300, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(edit);
  SendMessageW(edit.get(), EM_LIMITTEXT, 0, 0);
  SendMessageW(edit.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  ASSERT_TRUE(UseOwnWordBreak(edit.get()));

  std::vector<std::u16string> paragraphs = FixedParagraphs();
  for (std::u16string& p : RandomParagraphs()) paragraphs.push_back(std::move(p));
  std::u16string text;
  std::vector<std::size_t> offsets;
  for (const std::u16string& p : paragraphs) {
    if (!offsets.empty()) text += u"\r\n";
    offsets.push_back(text.size());
    text += p;
  }
  ASSERT_TRUE(SendMessageW(edit.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
  const std::vector<std::size_t> control = ControlStarts(edit.get());

  TEditLayout layout(edit.get());
  ASSERT_EQ(layout.Usable(), c.usable);
  const std::vector<std::u16string_view> views(paragraphs.begin(), paragraphs.end());
  layout.Learn(views);
  int taken = 0, wrapped = 0;
  std::size_t line = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    // The control's lines of this paragraph, relative to its start.
    std::vector<std::size_t> expected;
    const std::size_t end = offsets[i] + paragraphs[i].size();
    while (line < control.size() && control[line] <= end &&
           (i + 1 == paragraphs.size() || control[line] < offsets[i + 1])) {
      expected.push_back(control[line] - offsets[i]);
      ++line;
    }
    if (!layout.Takes(paragraphs[i])) continue;
    ++taken;
    if (expected.size() > 1) ++wrapped;
    std::vector<std::size_t> starts;
    layout.Wrap(paragraphs[i], starts);
    EXPECT_EQ(starts, expected) << "paragraph " << i << " of " << paragraphs[i].size()
                                << " characters";
  }
  EXPECT_EQ(line, control.size());
  // Plain Latin text is taken, and much of it wraps: the comparison means something.
  if (!c.usable) {
    EXPECT_EQ(taken, 0);
    return;
  }
  EXPECT_GE(taken, 120);
  if (c.width < 500) {
    EXPECT_GE(wrapped, 60);
  }
  // What the layout leaves to the control: tabs, marks, scripts that are shaped.
  for (std::size_t i : {std::size_t{12}, std::size_t{13}, std::size_t{14}})
    EXPECT_FALSE(layout.Takes(paragraphs[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(
    FontsAndWidths, EditLayoutTest,
    testing::Values(Case{L"Arial", 11, 225, false}, Case{L"Arial", 11, 60, true},
                    Case{L"Arial", 19, 400, true}, Case{L"Arial", 27, 1000, false},
                    Case{L"MS Sans Serif", 11, 225, false}, Case{L"MS Sans Serif", 11, 90, false},
                    Case{L"Courier New", 13, 300, true}, Case{L"Times New Roman", 16, 350, true},
                    Case{L"Liberation Serif", 24, 500, true},
                    Case{L"DejaVu Sans", 13, 225, false, false}));

}  // namespace
