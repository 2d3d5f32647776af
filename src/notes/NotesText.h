// The notes file's encodings: how its bytes become the memo's characters and back.
// Notes whose every character is in the system's ANSI code page are written in it, as
// the program always wrote them; other notes as UTF-8 with the byte-order mark. A file
// is read as UTF-8 when it has that mark, or no mark and valid UTF-8 with at least one
// character beyond ASCII; as UTF-16 LE when it begins with FF FE; otherwise in the
// code page. What was read as UTF-8 is written as UTF-8 again, with its mark if it had
// one. Portable: the code page is the platform's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace notestext {

enum class Encoding {
  Ansi,        // the code page, no mark
  Utf8,        // UTF-8 without a mark
  Utf8Marked,  // UTF-8 beginning with EF BB BF
};

// The system's ANSI code page.
class CodePage {
 public:
  virtual ~CodePage() = default;
  // The most bytes one UTF-16 unit of text can take in the code page.
  virtual std::size_t MaxBytesPerUnit() = 0;
  // The characters of the bytes into `text`; false when some bytes are no character
  // of the code page (the text then holds what the system makes of them).
  virtual bool ToText(std::string_view bytes, std::u16string& text) = 0;
  // The text's bytes into `out` (room for MaxBytesPerUnit() a unit): their count, or
  // false when a character is not in the code page (nothing is replaced silently).
  virtual bool ToBytes(std::u16string_view text, char* out, std::size_t& count) = 0;
  // Each text the code page decodes gives back exactly its bytes (single-byte pages);
  // otherwise a load checks that the file's bytes come back.
  virtual bool RoundTrips() = 0;
};

// Bytes of a file to be written.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::size_t room) : data_(new char[room]) {}  // left uninitialised
  char* Data() { return data_.get(); }
  void SetSize(std::size_t size) { size_ = size; }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

struct Decoded {
  std::u16string text;
  Encoding encoding = Encoding::Ansi;  // how this text is written back
  // The text, written back in `encoding`, gives the file's bytes again; false for a
  // file with bytes that are no text of its encoding (each shown as U+FFFD) or that
  // the code page cannot give back as they were.
  bool exact = true;
};

Decoded Decode(std::string_view bytes, CodePage& codePage);

struct Encoded {
  Bytes bytes;
  Encoding encoding = Encoding::Ansi;  // as written: Ansi falls back to Utf8Marked
  // False when a character could not be written (a lone surrogate: U+FFFD instead).
  bool whole = true;
};

Encoded Encode(std::u16string_view text, Encoding wanted, CodePage& codePage);

// The same piece by piece, each into a buffer of its own that the next piece reuses:
// large notes go to the file without a second whole copy.
class Encoder {
 public:
  Encoder(std::u16string_view text, Encoding encoding, CodePage& codePage);
  // The next piece of bytes, empty at the end; false when a character does not fit
  // the code page (for Ansi only: the notes are then to be written in UTF-8).
  bool Next(std::string_view& piece);
  // No character had to become U+FFFD (a lone surrogate).
  bool Whole() const { return whole_; }

 private:
  std::u16string_view rest_;
  Encoding encoding_;
  CodePage& codePage_;
  Bytes buffer_;
  bool markDue_;
  bool whole_ = true;
};

// Lone CR and lone LF become CR LF; false, leaving the text untouched, when it has
// none.
bool AdjustLineBreaksInPlace(std::u16string& text);

}  // namespace notestext
