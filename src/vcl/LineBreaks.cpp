#include "LineBreaks.h"

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define SCRIVLO_SSE2 1
// The scan is compiled for SSE2 on its own and chosen at run time, so that the
// program as a whole still runs on processors without it.
#define SSE2_TARGET __attribute__((target("sse2")))
#endif

LeadByteSet::LeadByteSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
  for (auto [first, last] : ranges) AddRange(first, last);
}

void LeadByteSet::AddRange(unsigned char first, unsigned char last) {
  for (unsigned b = first; b <= last; ++b) {
    lead_[b] = true;
    empty_ = false;
    if (b < 0x80) asciiLeads_ = true;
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
    i += leadBytes.Contains(b) ? 2u : 1u;
  }
  return {i, false};
}

// Offset of the next byte at or after `i` that the conversion cannot copy as it is
// (a CR, an LF or a lead byte), or the text's end.
std::size_t NextSpecialWalk(std::string_view text, std::size_t i, const LeadByteSet& leadBytes) {
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == CR || b == LF || leadBytes.Contains(b)) return i;
    ++i;
  }
  return n;
}

#if defined(SCRIVLO_SSE2)
bool HasSse2() {
#if defined(__x86_64__)
  return true;
#else
  static const bool has = __builtin_cpu_supports("sse2");
  return has;
#endif
}

// Sixty-four bytes at a time. In text that needs no change every LF follows a CR and
// every CR is followed by an LF: the bytes equal to LF are exactly those whose
// predecessor equals CR. A chunk where that fails, and in a double-byte code page a
// chunk that holds bytes with the high bit set (possible lead bytes), goes through the
// walk, which settles it exactly.
SSE2_TARGET std::size_t FindFast(std::string_view text, const LeadByteSet& leadBytes) {
  const char* data = text.data();
  const std::size_t n = text.size();
  const bool doubleByte = !leadBytes.Empty();
  const __m128i crs = _mm_set1_epi8(CR);
  const __m128i lfs = _mm_set1_epi8(LF);
  // The first byte has no predecessor.
  Walked w = Walk(text, 0, std::min<std::size_t>(n, 1), leadBytes);
  if (w.found) return w.pos;
  std::size_t i = w.pos;
  bool walked = true;  // i was reached by the walk, so no CR before it waits for its LF
  auto walkStart = [&] { return !walked && data[i - 1] == CR ? i - 1 : i; };
  while (i + 64 <= n) {
    __m128i bad = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    for (std::size_t k = 0; k < 64; k += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k - 1));
      bad =
          _mm_or_si128(bad, _mm_xor_si128(_mm_cmpeq_epi8(before, crs), _mm_cmpeq_epi8(here, lfs)));
      high = _mm_or_si128(high, here);
    }
    // After a walk, a CR just before i can only be a trail byte: no predecessor the
    // comparison may count on.
    if (_mm_movemask_epi8(bad) != 0 || (doubleByte && _mm_movemask_epi8(high) != 0) ||
        (walked && data[i - 1] == CR)) {
      w = Walk(text, walkStart(), i + 64, leadBytes);
      if (w.found) return w.pos;
      i = w.pos;
      walked = true;
      continue;
    }
    i += 64;
    walked = false;
  }
  w = Walk(text, walkStart(), n, leadBytes);
  return w.found ? w.pos : npos;
}

SSE2_TARGET std::size_t NextSpecialFast(std::string_view text, std::size_t i,
                                        const LeadByteSet& leadBytes) {
  const char* data = text.data();
  const std::size_t n = text.size();
  const bool doubleByte = !leadBytes.Empty();
  const __m128i crs = _mm_set1_epi8(CR);
  const __m128i lfs = _mm_set1_epi8(LF);
  while (i + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs))));
    if (doubleByte) mask |= static_cast<unsigned>(_mm_movemask_epi8(block));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      const unsigned char b = static_cast<unsigned char>(data[at]);
      if (b == CR || b == LF || leadBytes.Contains(b)) return at;
      mask &= mask - 1;  // a high byte that is no lead byte
    }
    i += 16;
  }
  return NextSpecialWalk(text, i, leadBytes);
}

bool UseFast(const LeadByteSet& leadBytes) { return HasSse2() && !leadBytes.HasAsciiLeads(); }
#endif

std::size_t NextSpecial(std::string_view text, std::size_t i, const LeadByteSet& leadBytes) {
#if defined(SCRIVLO_SSE2)
  if (UseFast(leadBytes)) return NextSpecialFast(text, i, leadBytes);
#endif
  return NextSpecialWalk(text, i, leadBytes);
}

// The converted text; `first` is the first byte that needs converting.
std::string Adjusted(std::string_view text, std::size_t first, const LeadByteSet& leadBytes) {
  const char* data = text.data();
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n + n / 16 + 2);
  out.append(data, first);
  std::size_t i = first;
  while (i < n) {
    const std::size_t next = NextSpecial(text, i, leadBytes);
    out.append(data + i, next - i);
    i = next;
    if (i == n) break;
    const char b = data[i];
    if (b == CR || b == LF) {
      // A lone CR, an LF without its CR, and a CR LF pair all give CR LF.
      out.append("\r\n", 2);
      i += (b == CR && i + 1 < n && data[i + 1] == LF) ? 2 : 1;
    } else {
      // A lead byte and its trail byte, copied as one character.
      const std::size_t length = std::min<std::size_t>(2, n - i);
      out.append(data + i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

std::size_t FindLineBreakToAdjust(std::string_view text, const LeadByteSet& leadBytes) {
#if defined(SCRIVLO_SSE2)
  if (UseFast(leadBytes)) return FindFast(text, leadBytes);
#endif
  const Walked w = Walk(text, 0, text.size(), leadBytes);
  return w.found ? w.pos : npos;
}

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
