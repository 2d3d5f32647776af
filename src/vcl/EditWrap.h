// How a word-wrapping multi-line edit control of the kind that measures with script
// strings lays a paragraph out in display lines, computed without the control.
// Portable: text widths and the word-break procedure come from the caller.
//
// The control's rule, step by step for each display line of a paragraph: the rest of
// the paragraph is measured; when it is wider than the formatting rectangle (and that
// is wider than the font's average character), a first break is guessed from how many
// times too wide the rest is, the word-break procedure is asked for the start of the
// word left of the guess, and the line up to it measured; while that is still too
// wide, the next word to the left is tried. When no word fits, the line is broken
// inside the word: characters are taken off its end, counted from the end of the rest
// of the paragraph, from the width last measured, and the line ends one character
// before the point where the width fits. The next line starts where the line ends; a
// paragraph whose last line wrapped ends with an empty line.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace editwrap {

struct TMetrics {
  int FormatWidth = 0;       // width of the formatting rectangle
  int AverageCharWidth = 0;  // the font's average character width
};

// The word-break procedure's answer to "the start of the word left of `index`" for
// the `count` characters at `text`, as the control asks it.
using TWordLeft = std::function<int(const char16_t* text, int index, int count)>;

// The width of paragraph[from, from + length) as the control measures it; negative for
// a text the control cannot measure (it then takes the average character's width for
// each character, and breaks a line it cannot measure after as many of those as fit).
using TWidth = std::function<int(std::size_t from, std::size_t length)>;

// The width of the single character paragraph[at] within the paragraph, as the control
// takes it off a line it breaks inside a word.
using TCharWidth = std::function<int(std::size_t at)>;

// Appends the start (an offset into `paragraph`) of each of its display lines to
// `starts`; an empty paragraph is one empty line.
void WrapParagraph(std::u16string_view paragraph, const TMetrics& metrics, const TWidth& width,
                   const TCharWidth& charWidth, const TWordLeft& wordLeft,
                   std::vector<std::size_t>& starts);

}  // namespace editwrap
