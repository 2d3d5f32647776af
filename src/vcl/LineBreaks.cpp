#include "LineBreaks.h"


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LeadByteSet::LeadByteSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
  for (auto [first, last] : ranges) AddRange(first, last);
}

void LeadByteSet::AddRange(unsigned char first, unsigned char last) {
  for (unsigned b = first; b <= last; ++b) {
    lead_[b] = true;
    empty_ = false;
  }
}

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr std::size_t npos = std::string_view::npos;

struct Walked {
  std::size_t pos;  // the byte that needs converting, or the next character start
  bool found;
};

// Walks the text from `i`, which starts a character, with the conversion's own
// pairing rules, until a byte that needs converting or until `end` is reached (the
// walk may end one past `end` when a pair straddles it).
Walked Walk(std::string_view text, std::size_t i, std::size_t end, const LeadByteSet& leadBytes) {
  const std::size_t n = text.size();
  while (i < end) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == CR) {
      if (i + 1 < n && text[i + 1] == LF) {
        i += 2;
        continue;
      }
      return {i, true};
    }
    if (b == LF) return {i, true};
    i += leadBytes.Contains(b) ? 2 : 1;
  }
  return {i, false};
}

#if defined(__SSE2__)
// Sixteen bytes at a time: a block is fine when every CR is followed by an LF and
// every LF follows a CR, that is when the LF mask is the CR mask moved on by one,
// with the CR carried over from the block before. Blocks that may hold lead bytes
// go through the walk.
std::size_t FindFast(std::string_view text, const LeadByteSet& leadBytes) {
  const char* data = text.data();
  const std::size_t n = text.size();
  const bool doubleByte = !leadBytes.Empty();
  const __m128i crs = _mm_set1_epi8(CR);
  const __m128i lfs = _mm_set1_epi8(LF);
  std::size_t i = 0;
  unsigned carry = 0;  // 1 when the byte before block i is a CR waiting for its LF
  while (i + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    if (doubleByte && _mm_movemask_epi8(block) != 0) {
      const Walked w = Walk(text, i - carry, i + 16, leadBytes);
      if (w.found) return w.pos;
      i = w.pos;
      carry = 0;
      continue;
    }
    const unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, crs)));
    const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lfs)));
    if (((cr << 1 | carry) & 0xFFFFu) != lf) {
      const Walked w = Walk(text, i - carry, i + 16, leadBytes);
      if (w.found) return w.pos;
    }
    carry = cr >> 15;
    i += 16;
  }
  const Walked w = Walk(text, i - carry, n, leadBytes);
  return w.found ? w.pos : npos;
}
#endif

}  // namespace

std::size_t FindLineBreakToAdjust(std::string_view text, const LeadByteSet& leadBytes) {
#if defined(__SSE2__)
  return FindFast(text, leadBytes);
#else
  const Walked w = Walk(text, 0, text.size(), leadBytes);
  return w.found ? w.pos : npos;
#endif
}

namespace {

// Appends text[from..] converted; `from` is the first byte that needs converting.
void AppendAdjusted(std::string& out, std::string_view text, std::size_t from,
                    const LeadByteSet& leadBytes) {
  std::size_t i = from;
  for (;;) {
    // A lone CR, or an LF without its CR: both become CR LF.
    out.push_back(CR);
    out.push_back(LF);
    ++i;
    const std::size_t next = FindLineBreakToAdjust(text.substr(i), leadBytes);
    if (next == npos) {
      out.append(text.data() + i, text.size() - i);
      return;
    }
    out.append(text.data() + i, next);
    i += next;
  }
}

std::string Adjusted(std::string_view text, std::size_t first, const LeadByteSet& leadBytes) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  out.append(text.data(), first);
  AppendAdjusted(out, text, first, leadBytes);
  return out;
}

}  // namespace

std::string AdjustLineBreaks(std::string_view text, const LeadByteSet& leadBytes) {
  const std::size_t first = FindLineBreakToAdjust(text, leadBytes);
  if (first == npos) return std::string(text);
  return Adjusted(text, first, leadBytes);
}

bool AdjustLineBreaksInPlace(std::string& text, const LeadByteSet& leadBytes) {
  const std::size_t first = FindLineBreakToAdjust(text, leadBytes);
  if (first == npos) return false;
  text = Adjusted(text, first, leadBytes);
  return true;
}
