#include "EditLayout.h"

#include <usp10.h>

#include <algorithm>
#include <string>

#include "EditWrap.h"
#include "SystemDlls.h"

namespace {

// Pairs of characters below this are kept in a bit table, the rest in a sorted list.
constexpr char16_t kLatin = 0x250;
constexpr std::int16_t kUnknown = -1;
constexpr std::int16_t kNotTaken = -2;

// The control measures a text in runs of one script each (words, numbers, the
// punctuation between), and cannot measure a text of 255 runs or more: it takes the
// average character's width then. A text shorter than that always has fewer runs.
constexpr int kMeasuredRuns = 255;
constexpr std::size_t kShortParagraph = 200;
// The runs of a part of a paragraph are the paragraph's runs within it, give or take
// one at its ends (where spaces and punctuation join the run beside them): counted so
// far from the limit, a part is measurable or not without asking; near it, the part
// itself is itemized as the control itemizes it.
constexpr std::size_t kSureRuns = kMeasuredRuns - 9, kSureTooManyRuns = kMeasuredRuns + 8;

bool LatinLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// At most this many runs: a run never ends between two Latin letters.
std::size_t MostRuns(std::u16string_view paragraph) {
  std::size_t runs = 1;
  for (std::size_t i = 1; i < paragraph.size(); ++i)
    if (!LatinLetter(paragraph[i - 1]) || !LatinLetter(paragraph[i])) ++runs;
  return runs;
}

// The characters whose width does not depend on the script's shaping: Latin, Greek,
// Cyrillic, punctuation, symbols, ideographs, kana and Hangul syllables; no tabs,
// controls, combining marks, joiners, direction marks or surrogates.
bool PlainScript(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0020, 0x007E}, {0x00A0, 0x00AC}, {0x00AE, 0x024F}, {0x0370, 0x0377}, {0x037A, 0x037F},
      {0x0384, 0x03FF}, {0x0400, 0x0482}, {0x048A, 0x04FF}, {0x1E00, 0x1EFF}, {0x2010, 0x2027},
      {0x2030, 0x205E}, {0x20A0, 0x20BF}, {0x2100, 0x23FF}, {0x2460, 0x27BF}, {0x3000, 0x3029},
      {0x3030, 0x303F}, {0x3041, 0x3096}, {0x309B, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xAC00, 0xD7A3}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6},
  };
  for (const Range& r : kRanges) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

// The script-string calls, from the system's DLL; absent, nothing is taken.
struct ScriptStrings {
  using Analyse = HRESULT(WINAPI*)(HDC, const void*, int, int, int, DWORD, int, SCRIPT_CONTROL*,
                                   SCRIPT_STATE*, const int*, SCRIPT_TABDEF*, const BYTE*,
                                   SCRIPT_STRING_ANALYSIS*);
  using LogicalWidths = HRESULT(WINAPI*)(SCRIPT_STRING_ANALYSIS, int*);
  using Free = HRESULT(WINAPI*)(SCRIPT_STRING_ANALYSIS*);
  using Itemize = HRESULT(WINAPI*)(const WCHAR*, int, int, const SCRIPT_CONTROL*,
                                   const SCRIPT_STATE*, SCRIPT_ITEM*, int*);
  Analyse analyse = nullptr;
  Itemize itemize = nullptr;
  LogicalWidths logicalWidths = nullptr;
  Free free = nullptr;

  static const ScriptStrings& Get() {
    static const ScriptStrings calls = [] {
      ScriptStrings s;
      const HMODULE usp = LoadSystemDll(L"usp10.dll");
      s.analyse = FindFunction<Analyse>(usp, "ScriptStringAnalyse");
      s.logicalWidths = FindFunction<LogicalWidths>(usp, "ScriptStringGetLogicalWidths");
      s.free = FindFunction<Free>(usp, "ScriptStringFree");
      s.itemize = FindFunction<Itemize>(usp, "ScriptItemize");
      return s;
    }();
    return calls;
  }
  bool Usable() const { return analyse && logicalWidths && free && itemize; }
};

constexpr DWORD Tag(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<unsigned char>(a)) |
         static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 |
         static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

// True when the font's glyph substitutions hold a feature that joins or splits
// characters in the scripts taken (ligatures, composition).
bool JoinsCharacters(HDC dc) {
  const DWORD size = GetFontData(dc, Tag('G', 'S', 'U', 'B'), 0, nullptr, 0);
  if (size == GDI_ERROR || size < 10) return false;
  std::string table(size, '\0');
  if (GetFontData(dc, Tag('G', 'S', 'U', 'B'), 0, table.data(), size) != size) return true;
  auto u16 = [&](std::size_t at) -> unsigned {
    if (at + 2 > table.size()) return 0;
    return static_cast<unsigned>(static_cast<unsigned char>(table[at])) << 8 |
           static_cast<unsigned char>(table[at + 1]);
  };
  const std::size_t features = u16(6);
  const unsigned count = u16(features);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t record = features + 2 + 6 * std::size_t{i};
    if (record + 6 > table.size()) return true;
    const std::string tag = table.substr(record, 4);
    if (tag != "ccmp" && tag != "liga" && tag != "clig" && tag != "rlig") continue;
    if (u16(features + u16(record + 4) + 2) > 0) return true;
  }
  return false;
}

}  // namespace

TEditLayout::TEditLayout(HWND edit) {
  const auto style = static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE));
  if (!(style & ES_MULTILINE) || (style & ES_AUTOHSCROLL) || !IsWindowUnicode(edit)) return;
  if (!ScriptStrings::Get().Usable()) return;
  wordBreak_ = reinterpret_cast<EDITWORDBREAKPROCW>(SendMessageW(edit, EM_GETWORDBREAKPROC, 0, 0));
  if (!wordBreak_) return;
  RECT format{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  formatWidth_ = format.right - format.left;
  // The control's font stays its own: the context is deleted with it selected.
  dc_.reset(CreateCompatibleDC(nullptr));
  if (!dc_) return;
  if (const auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)))
    SelectObject(dc_.get(), font);
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(dc_.get(), &metrics)) return;
  averageCharWidth_ = metrics.tmAveCharWidth;
  if (JoinsCharacters(dc_.get())) return;
  widths_.assign(0x10000, kUnknown);
  latinPairs_.assign(std::size_t{kLatin} * kLatin / 8, 0);
  usable_ = true;
}

bool TEditLayout::Plain(char16_t c) const { return widths_[c] >= 0; }

bool TEditLayout::PairOk(char16_t a, char16_t b) const {
  if (a < kLatin && b < kLatin) {
    const std::size_t bit = std::size_t{a} * kLatin + b;
    return !(latinPairs_[bit / 8] & (1U << (bit % 8)));
  }
  const std::uint32_t pair = std::uint32_t{a} << 16 | b;
  return !std::binary_search(otherBadPairs_.begin(), otherBadPairs_.end(), pair);
}

void TEditLayout::Learn(const std::vector<std::u16string_view>& paragraphs) {
  if (!usable_) return;
  // The characters met: their widths, and whether the font has them.
  std::u16string fresh;
  for (std::u16string_view p : paragraphs)
    for (char16_t c : p)
      if (widths_[c] == kUnknown) {
        widths_[c] = kNotTaken;
        if (PlainScript(c)) fresh += c;
      }
  if (!fresh.empty()) {
    std::vector<WORD> glyphs(fresh.size());
    const DWORD got = GetGlyphIndicesW(dc_.get(), reinterpret_cast<LPCWSTR>(fresh.c_str()),
                                       static_cast<int>(fresh.size()), glyphs.data(),
                                       GGI_MARK_NONEXISTING_GLYPHS);
    for (std::size_t i = 0; got != GDI_ERROR && i < fresh.size(); ++i) {
      INT width = 0;
      if (glyphs[i] == 0xFFFF || !GetCharWidth32W(dc_.get(), fresh[i], fresh[i], &width)) continue;
      if (width >= 0 && width < 0x7FFF) widths_[fresh[i]] = static_cast<std::int16_t>(width);
    }
  }
  // The pairs of neighbours among plain characters, each tried once.
  std::vector<std::uint8_t> latinSeen(latinPairs_.size(), 0);
  std::vector<std::uint32_t> pairs;
  std::vector<std::uint32_t> others;
  for (std::u16string_view p : paragraphs)
    for (std::size_t i = 1; i < p.size(); ++i) {
      const char16_t a = p[i - 1], b = p[i];
      if (!Plain(a) || !Plain(b)) continue;
      if (a < kLatin && b < kLatin) {
        const std::size_t bit = std::size_t{a} * kLatin + b;
        if (latinSeen[bit / 8] & (1U << (bit % 8))) continue;
        latinSeen[bit / 8] |= static_cast<std::uint8_t>(1U << (bit % 8));
      } else {
        others.push_back(std::uint32_t{a} << 16 | b);
        continue;
      }
      pairs.push_back(std::uint32_t{a} << 16 | b);
    }
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  pairs.insert(pairs.end(), others.begin(), others.end());
  CheckPairs(pairs);
}

void TEditLayout::CheckPairs(const std::vector<std::uint32_t>& pairs) {
  const ScriptStrings& calls = ScriptStrings::Get();
  // The pairs one after another in strings the control would measure, short enough
  // to be measured whole; a character whose width there is not its own width marks
  // the pairs on both its sides.
  constexpr std::size_t kChainChars = kShortParagraph;
  std::vector<std::uint32_t> bad;
  std::u16string chain;
  std::vector<int> logical;
  auto markBad = [&](char16_t a, char16_t b) {
    if (a < kLatin && b < kLatin) {
      const std::size_t bit = std::size_t{a} * kLatin + b;
      latinPairs_[bit / 8] |= static_cast<std::uint8_t>(1U << (bit % 8));
    } else {
      bad.push_back(std::uint32_t{a} << 16 | b);
    }
  };
  auto check = [&] {
    if (chain.empty()) return;
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    const int n = static_cast<int>(chain.size());
    logical.assign(chain.size(), -1);
    const bool measured =
        SUCCEEDED(calls.analyse(dc_.get(), chain.c_str(), n, n * 3 / 2 + 16, -1,
                                SSA_LINK | SSA_FALLBACK | SSA_GLYPHS | SSA_TAB, -1, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &analysis)) &&
        SUCCEEDED(calls.logicalWidths(analysis, logical.data()));
    if (analysis) calls.free(&analysis);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (measured && logical[i] == widths_[chain[i]]) continue;
      if (i > 0) markBad(chain[i - 1], chain[i]);
      if (i + 1 < chain.size()) markBad(chain[i], chain[i + 1]);
    }
    chain.clear();
  };
  for (const std::uint32_t pair : pairs) {
    chain += static_cast<char16_t>(pair >> 16);
    chain += static_cast<char16_t>(pair & 0xFFFF);
    if (chain.size() >= kChainChars) check();
  }
  check();
  otherBadPairs_.insert(otherBadPairs_.end(), bad.begin(), bad.end());
  std::sort(otherBadPairs_.begin(), otherBadPairs_.end());
  otherBadPairs_.erase(std::unique(otherBadPairs_.begin(), otherBadPairs_.end()),
                       otherBadPairs_.end());
}

bool TEditLayout::Takes(std::u16string_view paragraph) const {
  if (!usable_) return false;
  if (paragraph.size() == 1) {
    // A character alone is measured in no pair: taken where its width cannot matter.
    const std::int16_t width = widths_[paragraph[0]];
    return width >= 0 && (formatWidth_ <= averageCharWidth_ || 2 * width <= formatWidth_);
  }
  for (std::size_t i = 0; i < paragraph.size(); ++i) {
    if (!Plain(paragraph[i])) return false;
    if (i > 0 && !PairOk(paragraph[i - 1], paragraph[i])) return false;
  }
  return true;
}

bool TEditLayout::Measurable(std::u16string_view paragraph, std::size_t from,
                             std::size_t length) const {
  if (length < static_cast<std::size_t>(kMeasuredRuns) || fewRuns_) return true;
  // The paragraph's runs that start inside the part, and the one it starts in.
  const auto first = std::upper_bound(runStarts_.begin(), runStarts_.end(), from);
  const auto last = std::lower_bound(first, runStarts_.end(), from + length);
  const auto runs = static_cast<std::size_t>(last - first) + 1;
  if (runsKnown_ && runs <= kSureRuns) return true;
  if (runsKnown_ && runs >= kSureTooManyRuns) return false;
  std::vector<SCRIPT_ITEM> items(kMeasuredRuns + 1);
  const SCRIPT_CONTROL control{};
  const SCRIPT_STATE state{};
  int count = 0;
  return SUCCEEDED(ScriptStrings::Get().itemize(
      reinterpret_cast<const WCHAR*>(paragraph.data() + from), static_cast<int>(length),
      kMeasuredRuns, &control, &state, items.data(), &count));
}

void TEditLayout::Wrap(std::u16string_view paragraph, std::vector<std::size_t>& starts) {
  sums_.assign(paragraph.size() + 1, 0);
  for (std::size_t i = 0; i < paragraph.size(); ++i)
    sums_[i + 1] = sums_[i] + std::max<int>(widths_[paragraph[i]], 0);
  runStarts_.clear();
  runsKnown_ = false;
  fewRuns_ = paragraph.size() < static_cast<std::size_t>(kMeasuredRuns) ||
             MostRuns(paragraph) <= kSureRuns;
  if (!fewRuns_) {
    std::vector<SCRIPT_ITEM> items(paragraph.size() + 1);
    const SCRIPT_CONTROL control{};
    const SCRIPT_STATE state{};
    int count = 0;
    if (SUCCEEDED(ScriptStrings::Get().itemize(
            reinterpret_cast<const WCHAR*>(paragraph.data()), static_cast<int>(paragraph.size()),
            static_cast<int>(items.size()), &control, &state, items.data(), &count))) {
      runsKnown_ = true;
      for (int i = 0; i < count; ++i)
        runStarts_.push_back(static_cast<std::size_t>(items[static_cast<std::size_t>(i)].iCharPos));
    }
  }
  const editwrap::TMetrics metrics{formatWidth_, averageCharWidth_};
  const EDITWORDBREAKPROCW wordBreak = wordBreak_;
  editwrap::WrapParagraph(
      paragraph, metrics,
      [this, paragraph](std::size_t from, std::size_t length) {
        return Measurable(paragraph, from, length) ? sums_[from + length] - sums_[from] : -1;
      },
      [this](std::size_t at) { return sums_[at + 1] - sums_[at]; },
      [wordBreak](const char16_t* text, int index, int count) {
        return wordBreak(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text)), index, count,
                         WB_LEFT);
      },
      starts);
}

bool TEditLayout::ControlsMarkSoftBreaks() {
  static const bool marks = [] {
    const UniqueWindow probe(CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE, 0, 0, 60,
                                             200, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                             nullptr));
    if (!probe) return false;
    SendMessageW(probe.get(), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"wrap wrap wrap wrap wrap wrap wrap wrap wrap wrap"));
    SendMessageW(probe.get(), EM_FMTLINES, TRUE, 0);
    wchar_t text[128] = {};
    GetWindowTextW(probe.get(), text, 128);
    return std::wstring_view(text).find(L"\r\r\n") != std::wstring_view::npos;
  }();
  return marks;
}
