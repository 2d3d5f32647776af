// The notes file's encodings: which bytes are read as what, and what is written.
#include <gtest/gtest.h>

#include <string>

#include "MemoryFileSystem.h"
#include "NotesText.h"
#include "Utf.h"

namespace {

using notestext::Encoding;

// The UTF-8 byte order mark, kept as a std::string so that literals can be joined to it with +.
const std::string kMark = "\xEF\xBB\xBF";

std::string Shown(const std::u16string& text) {
  std::string hex;
  // Four digits, the space and the terminator take six bytes, as a char16_t never needs more than
  // four digits.
  char unit[8];
  for (const char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

// One row: the bytes of a file and what Decode must make of them. exact speaks of the text, not of
// the encoding: good UTF-16 counts as exact although it is reported as Utf8Marked. It is false
// where a replacement character or a lone surrogate appears, or where a double-byte pair would not
// come back as the same bytes.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
  Encoding encoding;
  bool exact;
  bool doubleByte = false;  // in the test's double-byte code page, not the Western one
};

TEST(NotesTextTest, AFileIsReadInTheEncodingItsBytesShow) {
  // Without a mark, the bytes count as UTF-8 only if all of them are valid: C3 A9 E9 has a good
  // start, yet is read as three characters of the code page. With a mark the encoding is settled,
  // and bad bytes become U+FFFD one by one, so the cut sequence E2 82 gives two. The UTF-16 rows
  // pass a length because their bytes contain zeros, at which a plain literal would end.
  const DecodeCase cases[] = {
      {"empty", "", u"", Encoding::Ansi, true},
      {"ASCII", "plain\r\n", u"plain\r\n", Encoding::Ansi, true},
      {"code page", "caf\xE9 \x80", u"caf\u00E9 \u20AC", Encoding::Ansi, true},
      {"code page, the bytes it leaves free", "\x81\x8D", u"\u0081\u008D", Encoding::Ansi, true},
      {"UTF-8 without a mark", "caf\xC3\xA9", u"caf\u00E9", Encoding::Utf8, true},
      {"UTF-8 without a mark, beyond the first plane", "\xF0\x9F\x98\x80", u"\U0001F600",
       Encoding::Utf8, true},
      {"UTF-8 with its mark", kMark + "p\xCE\xA9", u"p\u03A9", Encoding::Utf8Marked, true},
      {"UTF-8 mark, ASCII after it", kMark + "ascii", u"ascii", Encoding::Utf8Marked, true},
      {"UTF-8 mark alone", kMark, u"", Encoding::Utf8Marked, true},
      {"UTF-16 LE", std::string("\xFF\xFEp\0\xA9\x03", 6), u"p\u03A9", Encoding::Utf8Marked, true},
      {"UTF-16 LE, a pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600",
       Encoding::Utf8Marked, true},
      {"UTF-16 LE, an odd last byte", std::string("\xFF\xFEp\0q", 5), u"p\uFFFD",
       Encoding::Utf8Marked, false},
      {"UTF-16 LE, a lone surrogate", std::string("\xFF\xFE\x00\xD8p\0", 6), u"\xD800p",
       Encoding::Utf8Marked, false},
      {"UTF-8 mark, then a byte of the code page", kMark + "a\xE9z", u"a\uFFFDz",
       Encoding::Utf8Marked, false},
      {"UTF-8 mark, cut sequence at the end", kMark + "a\xE2\x82", u"a\uFFFD\uFFFD",
       Encoding::Utf8Marked, false},
      {"no mark, overlong form: code page", "\xC0\xAF", u"\u00C0\u00AF", Encoding::Ansi, true},
      {"no mark, encoded surrogate: code page", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC",
       Encoding::Ansi, true},
      {"no mark, valid UTF-8 then a stray byte: code page", "\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9",
       Encoding::Ansi, true},
      {"double-byte pairs that come back", "a\xA1\xA1\xA3\xA3", u"a\u3000\u65E5", Encoding::Ansi,
       true, true},
      {"a second pair for the same character", "\xA2\xA2", u"\u3000", Encoding::Ansi, false, true},
      {"a lone lead byte", "a\xA1", u"a\u30FB", Encoding::Ansi, false, true},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WesternCodePage western;
    PairedCodePage paired;
    // The cast gives both branches the common base type, so the conditional yields a reference to
    // one of the two pages and copies neither.
    const notestext::Decoded decoded = notestext::Decode(
        c.bytes, c.doubleByte ? static_cast<notestext::CodePage&>(paired) : western);
    EXPECT_EQ(Shown(decoded.text), Shown(c.text));
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.exact, c.exact);
  }
}

// wanted is the encoding asked for and encoding the one really used; they differ when the text
// does not fit the code page. whole is false when a character had to be replaced.
struct EncodeCase {
  const char* name;
  std::u16string text;
  Encoding wanted;
  std::string bytes;
  Encoding encoding;
  bool whole;
};

TEST(NotesTextTest, NotesAreWrittenInTheCodePageWhileTheyFitIt) {
  // Only Ansi gives way, and then to UTF-8 with the mark, so the next reading can tell it from the
  // code page. U+0100 is the look-alike: a best-fit conversion could turn it into a plain A, which
  // must not pass as fitting.
  const EncodeCase cases[] = {
      {"empty", u"", Encoding::Ansi, "", Encoding::Ansi, true},
      {"code page", u"caf\u00E9 \u20AC\r\n", Encoding::Ansi, "caf\xE9 \x80\r\n", Encoding::Ansi,
       true},
      {"a character beyond it", u"p\u03A9", Encoding::Ansi, kMark + "p\xCE\xA9",
       Encoding::Utf8Marked, true},
      {"a look-alike is no fit", u"\u0100", Encoding::Ansi, kMark + "\xC4\x80",
       Encoding::Utf8Marked, true},
      {"beyond the first plane", u"q\U0001F600", Encoding::Ansi, kMark + "q\xF0\x9F\x98\x80",
       Encoding::Utf8Marked, true},
      {"read as UTF-8: stays so", u"caf\u00E9", Encoding::Utf8, "caf\xC3\xA9", Encoding::Utf8,
       true},
      {"read with the mark: keeps it", u"ascii", Encoding::Utf8Marked, kMark + "ascii",
       Encoding::Utf8Marked, true},
      {"a lone surrogate cannot be written", u"\xD800x", Encoding::Ansi, kMark + "\xEF\xBF\xBDx",
       Encoding::Utf8Marked, false},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WesternCodePage page;
    const notestext::Encoded encoded = notestext::Encode(c.text, c.wanted, page);
    EXPECT_EQ(std::string(encoded.bytes.View()), c.bytes);
    EXPECT_EQ(encoded.encoding, c.encoding);
    EXPECT_EQ(encoded.whole, c.whole);
    // What was written whole must read back as the same text. The lone surrogate is left out
    // because its replacement, EF BF BD, comes back as U+FFFD and not as D800.
    if (c.whole) {
      EXPECT_EQ(Shown(notestext::Decode(encoded.bytes.View(), page).text), Shown(c.text));
    }
  }
}

TEST(NotesTextTest, LoneLineBreaksBecomePairs) {
  // A CR followed by an LF is one break and stays as it is; any other CR or LF counts as a break
  // of its own. In "\r\r\n" the first CR is alone and the second belongs to the pair, which makes
  // two breaks; "\n\r" is two lone ones.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a\nb\rc", u"a\r\nb\r\nc"}, {u"\r\r\n", u"\r\n\r\n"}, {u"\n\r", u"\r\n\r\n"},
      {u"\u65E5\n", u"\u65E5\r\n"}, {u"\r", u"\r\n"},
  };
  for (const auto& [in, out] : cases) {
    // The table is const and the function changes its argument, so it works on a copy.
    std::u16string text = in;
    EXPECT_TRUE(notestext::AdjustLineBreaksInPlace(text));
    EXPECT_EQ(Shown(text), Shown(out));
  }
  std::u16string paired = u"ok\r\nfine\r\n";
  // The result tells whether anything was changed: text that has only pairs gives false and stays
  // untouched.
  EXPECT_FALSE(notestext::AdjustLineBreaksInPlace(paired));
  EXPECT_EQ(paired, u"ok\r\nfine\r\n");
}

TEST(NotesTextTest, Utf8AndUtf16ConvertBothWays) {
  EXPECT_EQ(Utf8ToUtf16("p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"), u"p\u03A9\u65E5\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"p\u03A9\u65E5\U0001F600"), "p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
  // The literal is split because a hex escape takes in every hex digit after it: "\xFFb" would be
  // read as one escape that is too large.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

}  // namespace

namespace {

// The pieces of an encoder, one after the other; "<no fit>" when the notes do not fit
// the code page.
std::string Pieces(std::u16string_view text, Encoding encoding) {
  WesternCodePage page;
  notestext::Encoder encoder(text, encoding, page);
  std::string bytes;
  std::string_view piece;
  // Next has three outcomes: true with bytes is a piece, true with an empty piece is the end, and
  // false means a character does not fit. In the last case the bytes gathered so far are dropped,
  // as they are only the start of an encoding that failed.
  while (encoder.Next(piece)) {
    if (piece.empty()) return bytes;
    bytes += piece;
  }
  return "<no fit>";
}

}  // namespace

// Large notes go out in pieces: together they are the whole encoding, a pair of
// surrogates on the pieces' border stays whole, and a character beyond the code page
// far into the notes is found.
TEST(NotesTextTest, PiecesMakeTheWholeEncoding) {
  // With 65535 units in front, the high surrogate is unit 65535 and the low one unit 65536, so a
  // cut after 65536 units would fall between them.
  std::u16string text(65535, u'a');
  text += u"\U0001F600 caf\u00E9";
  text += std::u16string(70000, u'b');
  WesternCodePage page;
  EXPECT_EQ(Pieces(text, Encoding::Utf8Marked),
            std::string(notestext::Encode(text, Encoding::Utf8Marked, page).bytes.View()));
  // All the units before the pair fit the code page, so the failure shows only after a long run of
  // good text.
  EXPECT_EQ(Pieces(text, Encoding::Ansi), "<no fit>");
  std::u16string western(200000, u'\u00E9');
  EXPECT_EQ(Pieces(western, Encoding::Ansi), std::string(200000, '\xE9'));
  EXPECT_EQ(Pieces(u"", Encoding::Ansi), "");
  // Even empty notes need their mark, so the first piece here must not be the empty one that
  // stands for the end.
  EXPECT_EQ(Pieces(u"", Encoding::Utf8Marked), kMark);
}
