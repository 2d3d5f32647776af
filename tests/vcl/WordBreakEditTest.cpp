// The memo's own word breaking in real wide edit controls: two controls of the same
// width and font, one with the memo's procedure and one with the control's own, must
// wrap every text into the same display lines and move and select by the same words.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Handles.h"
#include "StdCtrls.h"

namespace {

std::wstring Repeated(const std::wstring& part, int times) {
  std::wstring text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// The texts, each long enough to wrap several times in the narrower control.
const std::vector<std::wstring>& Texts() {
  static const std::vector<std::wstring> texts = {
      Repeated(L"call Anna about the invoice tomorrow ", 12),
      Repeated(L"spaces  between   words    and     more ", 8) + L"      ",
      Repeated(L"col\tcol two\t\tthree\t", 10),
      Repeated(L"well-known self-made co--op -x x- a - b ", 8),
      L"a" + std::wstring(700, L'x') + L" short " + std::wstring(300, L'y') + L"z-" +
          std::wstring(400, L'q'),
      Repeated(L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002"
               L"\u300c\u62ec\u5f27\u300d\uff08\u5168\u89d2\uff09\u3001\u30fc\u3005\u3041",
               10),
      Repeated(L"\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8\uc785\ub2c8\ub2e4 ", 12),
      Repeated(L"mixed \u6f22\u5b57ABC\u6f22\u5b57 123\u65e5\u672c \u03a9\u03bc\u03ad\u03b3\u03b1 "
               L"\u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 pq\U0001F600q ",
               8),
      Repeated(L"foo/bar foo.bar 1,000.5 (paren) [brack] \"quo\" 50% $30 a+b a!b "
               L"\u20ac100 a\u2014b a\u2013b a\u2026b no\u00a0break ",
               5),
      Repeated(L"line one is long enough to wrap in the narrow one\r\n\r\nnext\r\n", 6),
  };
  return texts;
}

class WordBreakEditTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    font_.reset(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                            L"Arial"));
    ASSERT_TRUE(font_);
    for (UniqueWindow* edit : {&own_, &platform_}) {
      edit->reset(CreateWindowExW(
          WS_EX_CLIENTEDGE, L"EDIT", L"",
          WS_POPUP | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0,
          GetParam(), 300, nullptr, nullptr, nullptr, nullptr));
      ASSERT_TRUE(*edit);
      SendMessageW(edit->get(), EM_LIMITTEXT, 0, 0);
      SendMessageW(edit->get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    }
    ASSERT_TRUE(UseOwnWordBreak(own_.get()));
  }

  void SetText(const std::wstring& text) {
    for (HWND edit : {own_.get(), platform_.get()})
      ASSERT_TRUE(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }

  // The first character of every display line.
  static std::vector<int> LineStarts(HWND edit) {
    std::vector<int> starts;
    const int count = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      starts.push_back(
          static_cast<int>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0)));
    return starts;
  }

  // Where Ctrl+key leaves the caret, from every position of the text.
  static std::vector<int> CtrlMoves(HWND edit, int length, WPARAM key) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    std::vector<int> ends;
    for (int i = 0; i <= length; ++i) {
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(i), i);
      SendMessageW(edit, WM_KEYDOWN, key, 1);
      SendMessageW(edit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
      DWORD end = 0;
      SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
      ends.push_back(static_cast<int>(end));
    }
    keys[VK_CONTROL] = control;
    SetKeyboardState(keys);
    return ends;
  }

  // The selection a double-click on the left edge of each character makes.
  static std::vector<std::pair<int, int>> DoubleClicks(HWND edit, const std::wstring& text,
                                                       std::vector<int>& positions) {
    std::vector<std::pair<int, int>> selections;
    positions.clear();
    for (int i = 0; i < static_cast<int>(text.size()); i += 3) {
      if (text[static_cast<std::size_t>(i)] == L'\r' || text[static_cast<std::size_t>(i)] == L'\n')
        continue;
      positions.push_back(i);
      SendMessageW(edit, EM_LINESCROLL, 0, -100000);
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(i), i);
      SendMessageW(edit, EM_SCROLLCARET, 0, 0);
      const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(i), 0);
      const LPARAM point = MAKELPARAM(LOWORD(at) + 1, HIWORD(at) + 2);
      SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, point);
      SendMessageW(edit, WM_LBUTTONUP, 0, point);
      SendMessageW(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
      SendMessageW(edit, WM_LBUTTONUP, 0, point);
      DWORD start = 0, end = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      selections.emplace_back(static_cast<int>(start), static_cast<int>(end));
    }
    return selections;
  }

  UniqueFont font_;
  UniqueWindow own_, platform_;
};

// The first character of the display line that holds position i.
int LineStartOf(HWND edit, int i) {
  const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(i), 0);
  return static_cast<int>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

// The positions where the memo's result differs from the control's, as "position:
// ours/theirs". The control's own procedure sees the whole text and may go back past the
// start of the display line that the position is on (into a word longer than a line,
// or from a line's first character); the memo's, like every word-break procedure, is
// handed the display line only, so there it stops at the line's start. Those positions
// are left out of the comparison.
template <class Result>
std::vector<std::string> Differences(HWND platform, const std::vector<int>& positions,
                                     const std::vector<Result>& ours,
                                     const std::vector<Result>& theirs,
                                     int (*startOf)(const Result&)) {
  std::vector<std::string> differences;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const int i = positions[k];
    if (startOf(theirs[k]) < LineStartOf(platform, i)) continue;
    if (ours[k] != theirs[k])
      differences.push_back(std::to_string(i) + ": " + std::to_string(startOf(ours[k])) + "/" +
                            std::to_string(startOf(theirs[k])));
  }
  return differences;
}

TEST_P(WordBreakEditTest, SameDisplayLines) {
  for (const std::wstring& text : Texts()) {
    SetText(text);
    const std::vector<int> lines = LineStarts(platform_.get());
    EXPECT_GE(lines.size(), 2u);
    EXPECT_EQ(LineStarts(own_.get()), lines) << text.size();
  }
}

TEST_P(WordBreakEditTest, SameCtrlLeftAndRight) {
  for (const std::wstring& text : Texts()) {
    SetText(text);
    const int length = static_cast<int>(text.size());
    std::vector<int> positions;
    for (int i = 0; i <= length; ++i) positions.push_back(i);
    auto end = [](const int& e) { return e; };
    EXPECT_EQ(Differences<int>(platform_.get(), positions, CtrlMoves(own_.get(), length, VK_RIGHT),
                               CtrlMoves(platform_.get(), length, VK_RIGHT), +end),
              std::vector<std::string>{})
        << text.size();
    const std::vector<int> ours = CtrlMoves(own_.get(), length, VK_LEFT);
    const std::vector<int> theirs = CtrlMoves(platform_.get(), length, VK_LEFT);
    // From a line's first character both go to the end of the line before.
    std::vector<int> compared, oursCompared, theirsCompared;
    for (int i = 0; i <= length; ++i)
      if (i != LineStartOf(platform_.get(), i)) {
        compared.push_back(i);
        oursCompared.push_back(ours[static_cast<std::size_t>(i)]);
        theirsCompared.push_back(theirs[static_cast<std::size_t>(i)]);
      }
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(Differences<int>(platform_.get(), compared, oursCompared, theirsCompared, +end),
              std::vector<std::string>{})
        << text.size();
  }
}

TEST_P(WordBreakEditTest, SameDoubleClickWords) {
  using Selection = std::pair<int, int>;
  for (const std::wstring& text : Texts()) {
    SetText(text);
    std::vector<int> positions;
    const std::vector<Selection> ours = DoubleClicks(own_.get(), text, positions);
    const std::vector<Selection> theirs = DoubleClicks(platform_.get(), text, positions);
    auto start = [](const Selection& s) { return s.first; };
    EXPECT_EQ(Differences<Selection>(platform_.get(), positions, ours, theirs, +start),
              std::vector<std::string>{})
        << text.size();
  }
}

// The memo's width, and a narrow one that breaks every text often.
INSTANTIATE_TEST_SUITE_P(Widths, WordBreakEditTest, testing::Values(400, 140));

}  // namespace
