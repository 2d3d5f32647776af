/*
 * Turns the bytes of a notes file into UTF-16 text and back, and makes every line break CR LF.
 * Decoding settles the encoding from the bytes alone, and the result carries it so that a later
 * save can ask for the same one. Encoding works in one go or piece by piece through a reused
 * buffer. Text that does not fit the code page falls back to marked UTF-8 in the first case, while
 * in the second the caller has to start again.
 */
#include "NotesText.h"

#include <algorithm>
#include <cstring>

#include "Utf.h"

namespace notestext {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16Mark[] = "\xFF\xFE";

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-16 LE, written back as UTF-8 with the mark: the same characters. A lone
// surrogate stays in the memo as it is (UTF-8 has no form for it), an odd last byte
// becomes U+FFFD; either makes the text inexact.
Decoded FromUtf16(std::string_view bytes) {
  Decoded decoded;
  decoded.encoding = Encoding::Utf8Marked;
  decoded.exact = bytes.size() % 2 == 0;
  std::u16string& text = decoded.text;
  // Rounded up: 5 bytes give 3 units, and the last one, which the loop does not fill, takes the
  // U+FFFD.
  text.resize((bytes.size() + 1) / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text[i / 2] = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
  if (!decoded.exact) text.back() = 0xFFFD;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsSurrogate(text[i])) continue;
    // Only a high surrogate followed by a low one is a pair and is stepped over: D83D DE00 passes,
    // DE00 D83D makes the text inexact.
    if (text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    else
      decoded.exact = false;
  }
  return decoded;
}

Decoded FromUtf8(std::string_view bytes, Encoding encoding) {
  Decoded decoded;
  decoded.encoding = encoding;
  // Valid UTF-8 never needs more units than it has bytes (four bytes give two), so the text is
  // only cut afterwards.
  decoded.text.resize(bytes.size());
  char16_t* end = WriteUtf16(bytes, decoded.text.data(), decoded.exact);
  decoded.text.resize(static_cast<std::size_t>(end - decoded.text.data()));
  return decoded;
}

}  // namespace

Decoded Decode(std::string_view bytes, CodePage& codePage) {
  if (StartsWith(bytes, kUtf8Mark)) return FromUtf8(bytes.substr(3), Encoding::Utf8Marked);
  if (StartsWith(bytes, kUtf16Mark)) return FromUtf16(bytes.substr(2));
  bool multiByte = false;
  // Tried before the code page, as most such pages would also accept these bytes: C3 A9 becomes
  // one character here, not two. Without a multi-byte character the bytes go to the code page.
  if (IsValidUtf8(bytes, multiByte) && multiByte) return FromUtf8(bytes, Encoding::Utf8);
  Decoded decoded;
  decoded.exact = codePage.ToText(bytes, decoded.text);
  if (decoded.exact && !codePage.RoundTrips()) {
    // Some double-byte pages give two byte pairs one character: check the way back.
    Bytes back(decoded.text.size() * codePage.MaxBytesPerUnit() + 1);
    std::size_t count = 0;
    // The counts are compared first, so that memcmp stays within the original bytes.
    decoded.exact = codePage.ToBytes(decoded.text, back.Data(), count) && count == bytes.size() &&
                    std::memcmp(back.Data(), bytes.data(), count) == 0;
  }
  return decoded;
}

Encoded Encode(std::u16string_view text, Encoding wanted, CodePage& codePage) {
  Encoded encoded;
  if (wanted == Encoding::Ansi) {
    encoded.bytes = Bytes(text.size() * codePage.MaxBytesPerUnit() + 1);
    std::size_t count = 0;
    if (codePage.ToBytes(text, encoded.bytes.Data(), count)) {
      encoded.bytes.SetSize(count);
      return encoded;
    }
    wanted = Encoding::Utf8Marked;
  }
  encoded.encoding = wanted;
  // A unit takes at most three bytes, and a surrogate pair four for its two units: 10 units with
  // the mark need at most 33.
  encoded.bytes = Bytes(3 + text.size() * 3);
  char* out = encoded.bytes.Data();
  if (wanted == Encoding::Utf8Marked) out = std::copy_n(kUtf8Mark, 3, out);
  out = WriteUtf8(text, out, encoded.whole);
  encoded.bytes.SetSize(static_cast<std::size_t>(out - encoded.bytes.Data()));
  return encoded;
}

namespace {

// Units a piece: the encoder's buffer stays in the processor's caches.
constexpr std::size_t kPieceUnits = 1 << 16;

}  // namespace

// The text is only viewed, so it must outlive the encoder.
Encoder::Encoder(std::u16string_view text, Encoding encoding, CodePage& codePage)
    : rest_(text),
      encoding_(encoding),
      codePage_(codePage),
      buffer_(3 + kPieceUnits * std::max<std::size_t>(3, codePage.MaxBytesPerUnit())),
      markDue_(encoding == Encoding::Utf8Marked) {}

// Each piece points into the buffer and holds until the next call; an empty one means the end. On
// false the units are already taken from rest_ and earlier pieces may be written, so the caller
// must begin anew with another encoder.
bool Encoder::Next(std::string_view& piece) {
  std::size_t units = std::min(rest_.size(), kPieceUnits);
  // A pair of surrogates stays in one piece.
  if (units < rest_.size() && rest_[units - 1] >= 0xD800 && rest_[units - 1] <= 0xDBFF) --units;
  const std::u16string_view unitsNow = rest_.substr(0, units);
  rest_.remove_prefix(units);
  char* out = buffer_.Data();
  if (encoding_ == Encoding::Ansi) {
    std::size_t count = 0;
    if (!codePage_.ToBytes(unitsNow, out, count)) return false;
    piece = {out, count};
    return true;
  }
  if (markDue_) out = std::copy_n(kUtf8Mark, 3, out);
  markDue_ = false;
  bool whole = true;
  out = WriteUtf8(unitsNow, out, whole);
  // A loss in one piece stays recorded whatever the later pieces give.
  whole_ = whole_ && whole;
  piece = {buffer_.Data(), static_cast<std::size_t>(out - buffer_.Data())};
  return true;
}

bool AdjustLineBreaksInPlace(std::u16string& text) {
  // Most notes need nothing: find the first break that is not CR LF first.
  const std::size_t n = text.size();
  std::size_t first = n, lone = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c > u'\r') continue;
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        ++i;
        continue;
      }
    } else if (c != u'\n') {
      continue;
    }
    if (first == n) first = i;
    ++lone;
  }
  if (first == n) return false;
  std::u16string adjusted;
  // Each lone break grows by one unit, so this is the exact length: "a\nb\r" has 4 units and 2
  // lone breaks, and becomes 6.
  adjusted.reserve(n + lone);
  adjusted.append(text, 0, first);
  // Starting here is sound because the first pass steps over whole pairs: this unit is never the
  // LF of a CR LF.
  for (std::size_t i = first; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      adjusted += u"\r\n";
      // The LF of a pair is already written; left in, it would add a second break.
      if (i + 1 < n && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      adjusted += u"\r\n";
    } else {
      adjusted += c;
    }
  }
  text = std::move(adjusted);
  return true;
}

}  // namespace notestext
