#include "EditWrap.h"

namespace editwrap {

void WrapParagraph(std::u16string_view paragraph, const TMetrics& metrics, const TWidth& width,
                   const TCharWidth& charWidth, const TWordLeft& wordLeft,
                   std::vector<std::size_t>& starts) {
  const int formatWidth = metrics.FormatWidth;
  std::size_t position = 0;
  for (;;) {
    starts.push_back(position);
    const int rest = static_cast<int>(paragraph.size() - position);
    int lineWidth = rest > 0 ? width(position, static_cast<std::size_t>(rest)) : 0;
    const bool restMeasured = lineWidth >= 0;
    if (!restMeasured) lineWidth = metrics.AverageCharWidth * rest;
    if (lineWidth <= formatWidth || formatWidth <= metrics.AverageCharWidth) return;

    const char16_t* text = paragraph.data() + position;
    // The guess: as far in as the rest is too wide, a little further when it is much
    // too wide; kept left of the last character. The control works it out in single
    // precision, truncated.
    int prev = rest - 1;
    float times = static_cast<float>(lineWidth) / static_cast<float>(formatWidth);
    if (times > 1.2F) times -= 0.2F;
    int next = static_cast<int>(static_cast<float>(prev) / times);
    if (next >= prev) next = prev - 1;
    int length = rest;
    do {
      prev = wordLeft(text, next, length);
      length = prev;
      const int measured = length > 0 ? width(position, static_cast<std::size_t>(length)) : -1;
      if (measured >= 0)
        lineWidth = measured;
      else
        prev = 0;
      next = prev - 1;
    } while (prev != 0 && lineWidth > formatWidth);

    if (prev == 0 && !restMeasured) {
      prev = formatWidth / metrics.AverageCharWidth;
    } else if (prev == 0) {
      // No word fits: the line is broken inside the word.
      prev = rest - 1;
      do {
        lineWidth -= charWidth(position + static_cast<std::size_t>(prev));
        --prev;
      } while (prev > 0 && lineWidth > formatWidth);
      if (prev <= 0) prev = 1;
    }
    position += static_cast<std::size_t>(prev);
  }
}

}  // namespace editwrap
