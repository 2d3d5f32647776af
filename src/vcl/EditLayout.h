// The display lines of a word-wrapping edit control computed in one pass, for texts
// too long to ask the control line by line: the control's rule (EditWrap.h) with the
// widths of its own font.
//
// The widths are taken a character at a time, which is exact only where the font
// neither joins nor moves characters by their neighbours: the layout learns a text
// first, tries every pair of neighbouring characters in it as the control measures
// text, and takes only the paragraphs whose characters and pairs measure as the sum
// of their own widths (no tabs, no scripts that are shaped, nothing the font lacks).
// The caller wraps the other paragraphs through a control.
#pragma once

#include "Handles.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TEditLayout {
 public:
  // What the wrapping of `edit` depends on, read from it (from any thread): its font,
  // formatting rectangle, style and word-break procedure.
  explicit TEditLayout(HWND edit);
  TEditLayout(const TEditLayout&) = delete;
  TEditLayout& operator=(const TEditLayout&) = delete;

  // False when the control does not wrap by a procedure of this program, or its font
  // joins characters: nothing is taken then.
  bool Usable() const { return usable_; }

  // Learns the characters of `paragraphs` (each without line breaks): afterwards
  // Takes tells which paragraphs this layout wraps exactly.
  void Learn(const std::vector<std::u16string_view>& paragraphs);
  bool Takes(std::u16string_view paragraph) const;

  // Appends the start of each display line of a paragraph it takes to `starts`.
  void Wrap(std::u16string_view paragraph, std::vector<std::size_t>& starts);

  // True when edit controls of this system mark their soft line breaks on request
  // (EM_FMTLINES): they are then asked for their lines in one read instead.
  static bool ControlsMarkSoftBreaks();

 private:
  bool Plain(char16_t c) const;
  bool PairOk(char16_t a, char16_t b) const;
  bool Measurable(std::u16string_view paragraph, std::size_t from, std::size_t length) const;
  void CheckPairs(const std::vector<std::uint32_t>& pairs);

  bool usable_ = false;
  UniqueDc dc_;  // with the control's font
  EDITWORDBREAKPROCW wordBreak_ = nullptr;
  int formatWidth_ = 0, averageCharWidth_ = 0;
  std::vector<std::int16_t> widths_;          // per UTF-16 unit; -1 unknown, -2 not taken
  std::vector<std::uint8_t> latinPairs_;      // bit per pair of characters below kLatin
  std::vector<std::uint32_t> otherBadPairs_;  // sorted
  std::vector<int> sums_;                     // the paragraph being wrapped: widths so far
  std::vector<std::size_t> runStarts_;        // and its runs, when it is long
  bool runsKnown_ = false;
  bool fewRuns_ = false;  // every part of it measurable
};
