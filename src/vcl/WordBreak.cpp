/*
 * Decides where UTF-16 text may break from the kinds of the characters around a position. KindOf
 * finds a character's kind by arithmetic or in sorted tables, Resolved looks through combining
 * marks to their base, and BeforeSpaces looks back past spaces. BreakBefore puts these through an
 * ordered list of rules in which the first match decides, and leaves the remaining pairs to
 * Joined. WordLeft and WordRight walk the text one unit at a time, asking BreakBefore at each
 * step. No state is kept between calls.
 */
#include "WordBreak.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace wordbreak {
namespace {

// How a character takes part in line breaking.
enum class Kind : std::uint8_t {
  // Also what KindOf gives for a unit in no range. Surrogate halves are such units, so a pair
  // counts as two letters and is never split.
  Letter,       // letters, digits' neighbours, most symbols: words are made of them
  BreakAfter,   // tab, bar, soft hyphen, en dash, the spaces other than U+0020
  BreakBefore,  // acute accent, modifier marks that lead a word
  Dash,         // em dash: breaks on both sides, never between two
  HardBreak,    // vertical tab, form feed, line and paragraph separators
  Close,        // closing punctuation: }, 、 。 」
  CloseParen,   // ) ]
  Mark,         // combining marks and control characters: go with what precedes
  CarriageReturn,
  Exclamation,     // ! ?
  Glue,            // no-break spaces
  Hyphen,          // -
  Ideograph,       // ideographs, kana, fullwidth forms: break between any two
  Leader,          // ellipsis and leaders
  InfixSeparator,  // , . : ;
  LineFeed,
  NextLine,    // U+0085
  Nonstarter,  // small kana, iteration marks, prolonged sound mark
  Numeric,
  Open,     // opening punctuation: ( [ { 「
  Postfix,  // % and the like after a number
  Prefix,   // $ + and the like before a number
  Quotation,
  Space,
  Solidus,  // /
  WordJoiner,
  ZeroWidthSpace,
  // A break is allowed on either side of it unless another rule forbids one.
  Contingent,  // object replacement character
  // LV is a whole syllable without a final consonant, LVT one with it; L, V and T are the single
  // leading consonants, vowels and finals that combine into a syllable.
  HangulLV,
  HangulLVT,
  HangulL,
  HangulV,
  HangulT,
};

// Both ends are inclusive. Ranges must not overlap, because KindOf tests just one candidate range
// for each character.
struct Range {
  char16_t first;
  char16_t last;
  Kind kind;
};

using K = Kind;

// The characters that are not plain letters, in ascending order; a character in no
// range is a letter (Hangul syllables are computed apart).
constexpr Range kRanges[] = {
    {0x0000, 0x0008, K::Mark},           {0x0009, 0x0009, K::BreakAfter},
    {0x000A, 0x000A, K::LineFeed},       {0x000B, 0x000C, K::HardBreak},
    {0x000D, 0x000D, K::CarriageReturn}, {0x000E, 0x001F, K::Mark},
    {0x0020, 0x0020, K::Space},          {0x0021, 0x0021, K::Exclamation},
    {0x0022, 0x0022, K::Quotation},      {0x0024, 0x0024, K::Prefix},
    {0x0025, 0x0025, K::Postfix},        {0x0027, 0x0027, K::Quotation},
    {0x0028, 0x0028, K::Open},           {0x0029, 0x0029, K::CloseParen},
    {0x002B, 0x002B, K::Prefix},         {0x002C, 0x002C, K::InfixSeparator},
    {0x002D, 0x002D, K::Hyphen},         {0x002E, 0x002E, K::InfixSeparator},
    {0x002F, 0x002F, K::Solidus},        {0x0030, 0x0039, K::Numeric},
    {0x003A, 0x003B, K::InfixSeparator}, {0x003F, 0x003F, K::Exclamation},
    {0x005B, 0x005B, K::Open},           {0x005C, 0x005C, K::Prefix},
    {0x005D, 0x005D, K::CloseParen},     {0x007B, 0x007B, K::Open},
    {0x007C, 0x007C, K::BreakAfter},     {0x007D, 0x007D, K::Close},
    {0x007F, 0x0084, K::Mark},           {0x0085, 0x0085, K::NextLine},
    {0x0086, 0x009F, K::Mark},           {0x00A0, 0x00A0, K::Glue},
    {0x00A1, 0x00A1, K::Open},           {0x00A2, 0x00A2, K::Postfix},
    {0x00A3, 0x00A5, K::Prefix},         {0x00AB, 0x00AB, K::Quotation},
    {0x00AD, 0x00AD, K::BreakAfter},     {0x00B0, 0x00B0, K::Postfix},
    {0x00B1, 0x00B1, K::Prefix},         {0x00B4, 0x00B4, K::BreakBefore},
    {0x00BB, 0x00BB, K::Quotation},      {0x00BF, 0x00BF, K::Open},
    {0x02C8, 0x02C8, K::BreakBefore},    {0x02CC, 0x02CC, K::BreakBefore},
    {0x02DF, 0x02DF, K::BreakBefore},    {0x0300, 0x034E, K::Mark},
    {0x034F, 0x034F, K::Glue},           {0x0350, 0x035B, K::Mark},
    {0x035C, 0x0362, K::Glue},           {0x0363, 0x036F, K::Mark},
    {0x037E, 0x037E, K::InfixSeparator}, {0x0483, 0x0489, K::Mark},
    {0x0589, 0x0589, K::InfixSeparator}, {0x058A, 0x058A, K::BreakAfter},
    {0x0591, 0x05BD, K::Mark},           {0x060C, 0x060D, K::InfixSeparator},
    {0x064B, 0x065F, K::Mark},           {0x0660, 0x0669, K::Numeric},
    {0x06F0, 0x06F9, K::Numeric},        {0x0964, 0x0965, K::BreakAfter},
    {0x0E3F, 0x0E3F, K::Prefix},         {0x0E5A, 0x0E5B, K::BreakAfter},
    {0x1100, 0x115F, K::HangulL},        {0x1160, 0x11A7, K::HangulV},
    {0x11A8, 0x11FF, K::HangulT},        {0x1680, 0x1680, K::BreakAfter},
    {0x2000, 0x2006, K::BreakAfter},     {0x2007, 0x2007, K::Glue},
    {0x2008, 0x200A, K::BreakAfter},     {0x200B, 0x200B, K::ZeroWidthSpace},
    {0x200C, 0x200F, K::Mark},           {0x2010, 0x2010, K::BreakAfter},
    {0x2011, 0x2011, K::Glue},           {0x2012, 0x2013, K::BreakAfter},
    {0x2014, 0x2014, K::Dash},           {0x2018, 0x2019, K::Quotation},
    {0x201A, 0x201A, K::Open},           {0x201B, 0x201D, K::Quotation},
    {0x201E, 0x201E, K::Open},           {0x201F, 0x201F, K::Quotation},
    {0x2024, 0x2026, K::Leader},         {0x2027, 0x2027, K::BreakAfter},
    {0x2028, 0x2029, K::HardBreak},      {0x202A, 0x202E, K::Mark},
    {0x202F, 0x202F, K::Glue},           {0x2030, 0x2037, K::Postfix},
    {0x2039, 0x203A, K::Quotation},      {0x203C, 0x203D, K::Nonstarter},
    {0x2044, 0x2044, K::InfixSeparator}, {0x2045, 0x2045, K::Open},
    {0x2046, 0x2046, K::Close},          {0x2047, 0x2049, K::Nonstarter},
    {0x2056, 0x2056, K::BreakAfter},     {0x2058, 0x205B, K::BreakAfter},
    {0x205D, 0x205F, K::BreakAfter},     {0x2060, 0x2060, K::WordJoiner},
    {0x206A, 0x206F, K::Mark},           {0x20A0, 0x20A6, K::Prefix},
    {0x20A7, 0x20A7, K::Postfix},        {0x20A8, 0x20B5, K::Prefix},
    {0x20B6, 0x20B6, K::Postfix},        {0x20B7, 0x20BA, K::Prefix},
    {0x20BB, 0x20BB, K::Postfix},        {0x20BC, 0x20BD, K::Prefix},
    {0x20BE, 0x20BE, K::Postfix},        {0x20BF, 0x20CF, K::Prefix},
    {0x20D0, 0x20F0, K::Mark},           {0x2103, 0x2103, K::Postfix},
    {0x2109, 0x2109, K::Postfix},        {0x2116, 0x2116, K::Prefix},
    {0x2212, 0x2213, K::Prefix},         {0x2E80, 0x2FFF, K::Ideograph},
    {0x3000, 0x3000, K::BreakAfter},     {0x3001, 0x3002, K::Close},
    {0x3003, 0x3004, K::Ideograph},      {0x3005, 0x3005, K::Nonstarter},
    {0x3006, 0x3007, K::Ideograph},      {0x3008, 0x3008, K::Open},
    {0x3009, 0x3009, K::Close},          {0x300A, 0x300A, K::Open},
    {0x300B, 0x300B, K::Close},          {0x300C, 0x300C, K::Open},
    {0x300D, 0x300D, K::Close},          {0x300E, 0x300E, K::Open},
    {0x300F, 0x300F, K::Close},          {0x3010, 0x3010, K::Open},
    {0x3011, 0x3011, K::Close},          {0x3012, 0x3013, K::Ideograph},
    {0x3014, 0x3014, K::Open},           {0x3015, 0x3015, K::Close},
    {0x3016, 0x3016, K::Open},           {0x3017, 0x3017, K::Close},
    {0x3018, 0x3018, K::Open},           {0x3019, 0x3019, K::Close},
    {0x301A, 0x301A, K::Open},           {0x301B, 0x301B, K::Close},
    {0x301C, 0x301C, K::Nonstarter},     {0x301D, 0x301D, K::Open},
    {0x301E, 0x301F, K::Close},          {0x3020, 0x3029, K::Ideograph},
    {0x302A, 0x302F, K::Mark},           {0x3030, 0x303A, K::Ideograph},
    {0x303B, 0x303C, K::Nonstarter},     {0x303D, 0x303F, K::Ideograph},
    {0x3040, 0x3098, K::Ideograph},  // hiragana; the small ones below
    {0x3099, 0x309A, K::Mark},           {0x309B, 0x309E, K::Nonstarter},
    {0x309F, 0x309F, K::Ideograph},      {0x30A0, 0x30A0, K::Nonstarter},
    {0x30A1, 0x30FA, K::Ideograph},  // katakana; the small ones below
    {0x30FB, 0x30FE, K::Nonstarter},     {0x30FF, 0x31EF, K::Ideograph},
    {0x31F0, 0x31FF, K::Nonstarter},     {0x3200, 0x4DBF, K::Ideograph},
    {0x4E00, 0x9FFF, K::Ideograph},      {0xA000, 0xA014, K::Ideograph},
    {0xA015, 0xA015, K::Nonstarter},     {0xA016, 0xA4CF, K::Ideograph},
    {0xA960, 0xA97C, K::HangulL},        {0xD7B0, 0xD7C6, K::HangulV},
    {0xD7CB, 0xD7FB, K::HangulT},        {0xF900, 0xFAFF, K::Ideograph},
    {0xFE00, 0xFE0F, K::Mark},           {0xFE10, 0xFE10, K::InfixSeparator},
    {0xFE11, 0xFE12, K::Close},          {0xFE13, 0xFE14, K::InfixSeparator},
    {0xFE15, 0xFE16, K::Exclamation},    {0xFE17, 0xFE17, K::Open},
    {0xFE18, 0xFE18, K::Close},          {0xFE19, 0xFE19, K::Leader},
    {0xFE20, 0xFE2F, K::Mark},           {0xFE30, 0xFE34, K::Ideograph},
    {0xFE50, 0xFE50, K::Close},          {0xFE51, 0xFE51, K::Ideograph},
    {0xFE52, 0xFE52, K::Close},          {0xFE54, 0xFE55, K::Nonstarter},
    {0xFE56, 0xFE57, K::Exclamation},    {0xFE58, 0xFE58, K::Ideograph},
    {0xFE59, 0xFE59, K::Open},           {0xFE5A, 0xFE5A, K::Close},
    {0xFE5B, 0xFE5B, K::Open},           {0xFE5C, 0xFE5C, K::Close},
    {0xFE5D, 0xFE5D, K::Open},           {0xFE5E, 0xFE5E, K::Close},
    {0xFE5F, 0xFE68, K::Ideograph},      {0xFE69, 0xFE69, K::Prefix},
    {0xFE6A, 0xFE6A, K::Postfix},        {0xFE6B, 0xFE6B, K::Ideograph},
    {0xFEFF, 0xFEFF, K::WordJoiner},     {0xFF01, 0xFF01, K::Exclamation},
    {0xFF02, 0xFF03, K::Ideograph},      {0xFF04, 0xFF04, K::Prefix},
    {0xFF05, 0xFF05, K::Postfix},        {0xFF06, 0xFF07, K::Ideograph},
    {0xFF08, 0xFF08, K::Open},           {0xFF09, 0xFF09, K::Close},
    {0xFF0A, 0xFF0B, K::Ideograph},      {0xFF0C, 0xFF0C, K::Close},
    {0xFF0D, 0xFF0D, K::Ideograph},      {0xFF0E, 0xFF0E, K::Close},
    {0xFF0F, 0xFF19, K::Ideograph},      {0xFF1A, 0xFF1B, K::Nonstarter},
    {0xFF1C, 0xFF1E, K::Ideograph},      {0xFF1F, 0xFF1F, K::Exclamation},
    {0xFF20, 0xFF3A, K::Ideograph},      {0xFF3B, 0xFF3B, K::Open},
    {0xFF3C, 0xFF3C, K::Ideograph},      {0xFF3D, 0xFF3D, K::Close},
    {0xFF3E, 0xFF5A, K::Ideograph},      {0xFF5B, 0xFF5B, K::Open},
    {0xFF5C, 0xFF5C, K::Ideograph},      {0xFF5D, 0xFF5D, K::Close},
    {0xFF5E, 0xFF5E, K::Ideograph},      {0xFF5F, 0xFF5F, K::Open},
    {0xFF60, 0xFF61, K::Close},          {0xFF62, 0xFF62, K::Open},
    {0xFF63, 0xFF64, K::Close},          {0xFF65, 0xFF65, K::Nonstarter},
    {0xFF67, 0xFF70, K::Nonstarter},     {0xFF9E, 0xFF9F, K::Nonstarter},
    {0xFFE0, 0xFFE0, K::Postfix},        {0xFFE1, 0xFFE1, K::Prefix},
    {0xFFE2, 0xFFE4, K::Ideograph},      {0xFFE5, 0xFFE6, K::Prefix},
    {0xFFF9, 0xFFFB, K::Mark},           {0xFFFC, 0xFFFC, K::Contingent},
};

// The small kana, which may not start a line.
constexpr char16_t kSmallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083,
                                   0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3,
                                   0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7,
                                   0x30EE, 0x30F5, 0x30F6, 0x30FC};

// Hangul syllables come in runs of 28, the first of each run having no final consonant: 0xAC00
// gives remainder 0 and is LV, 0xAC01 gives 1 and is LVT, 0xAC1C starts the next run and is LV
// again.
Kind KindOf(char16_t c) {
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? K::HangulLV : K::HangulLVT;
  // This must come before the range lookup, whose wide kana ranges would call most of these
  // ideographs: 0x3063 lies within 0x3040 to 0x3098. The two bounds are the first and last entries
  // of the list, which must stay sorted for the binary search.
  if (c >= 0x3041 && c <= 0x30FC &&
      std::binary_search(std::begin(kSmallKana), std::end(kSmallKana), c))
    return K::Nonstarter;
  // Finds the first range that starts after c, so the one before it is the only range that can
  // hold c. For 0x0041 that is 0x003F, which ends too early, and the result is Letter.
  const auto* range =
      std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                       [](char16_t value, const Range& r) { return value < r.first; });
  // Keeps the decrement inside the array. With a first range starting at 0x0000 no character gets
  // here; it matters if that entry is ever changed.
  if (range == std::begin(kRanges)) return K::Letter;
  --range;
  return c <= range->last ? range->kind : K::Letter;
}

// These kinds break after themselves and never before; BreakBefore makes the one exception, CR
// followed by LF.
bool IsHardBreak(Kind k) {
  return k == K::HardBreak || k == K::CarriageReturn || k == K::LineFeed || k == K::NextLine;
}

// A combining mark takes the kind of the character it is attached to; one that follows
// a space or a line break, or starts the text, stands as a letter.
Kind Resolved(std::u16string_view text, std::size_t index) {
  // The index must lie inside the text. Several marks in a row are all stepped over: for a letter
  // followed by two marks, index 2 walks back to 0 and gives Letter.
  std::size_t i = index;
  while (KindOf(text[i]) == K::Mark) {
    if (i == 0) return K::Letter;
    --i;
  }
  const Kind base = KindOf(text[i]);
  // The first test limits this to a mark that was stepped over. A space or line break asked about
  // directly keeps its own kind.
  if (i != index && (IsHardBreak(base) || base == K::Space || base == K::ZeroWidthSpace))
    return K::Letter;
  return base;
}

// The kind before the spaces that end just before index (index - 1 itself when it is
// no space); Space when only spaces lie between the start and index.
Kind BeforeSpaces(std::u16string_view text, std::size_t index) {
  // For "( a" and index 2 this steps back over the space to 1 and returns Open, so the caller
  // still sees the bracket.
  std::size_t i = index;
  while (i > 0 && KindOf(text[i - 1]) == K::Space) --i;
  // Resolving matters when an accented letter stands before the spaces: the answer is then the
  // letter's kind, not Mark.
  return i == 0 ? K::Space : Resolved(text, i - 1);
}

bool IsHangul(Kind k) {
  return k == K::HangulL || k == K::HangulV || k == K::HangulT || k == K::HangulLV ||
         k == K::HangulLVT;
}

bool IsLetter(Kind k) { return k == K::Letter; }

// The pairs that stay together by the rules for numbers, Hangul and letters.
bool Joined(Kind a, Kind b) {
  // The order of the pair counts: a stands left of b. A pair that is not listed may break, as
  // between two ideographs.
  switch (b) {
    case K::Postfix:
      // Keeps "5%" whole.
      return a == K::Close || a == K::CloseParen || a == K::Numeric || IsHangul(a) ||
             a == K::Ideograph;
    case K::Prefix:
      return a == K::Close || a == K::CloseParen || a == K::Numeric;
    case K::Numeric:
      // Holds "-5", "1,000" and "1/2" together at the digit after the sign. A hyphen or solidus is
      // not listed under Letter, so "a/b" may break after the solidus.
      return a == K::Postfix || a == K::Prefix || a == K::Hyphen || a == K::InfixSeparator ||
             a == K::Numeric || a == K::Solidus || a == K::CloseParen || IsLetter(a);
    case K::Open:
      // Keeps "f(x)" from breaking before its bracket.
      return a == K::Postfix || a == K::Prefix || a == K::Numeric || IsLetter(a);
    case K::Letter:
      return a == K::Numeric || IsLetter(a) || a == K::InfixSeparator || a == K::Prefix ||
             a == K::Postfix || a == K::CloseParen;
    case K::Ideograph:
      return a == K::Prefix;
    // A leading consonant holds to the syllable it begins. Two complete syllables are not listed,
    // so a line may break between them.
    case K::HangulL:
    case K::HangulLV:
    case K::HangulLVT:
      return a == K::HangulL || a == K::Prefix;
    // Vowels and finals attach to the parts of a syllable that can precede them, which keeps a
    // syllable spelled out in single parts on one line.
    case K::HangulV:
      return a == K::HangulL || a == K::HangulV || a == K::HangulLV || a == K::Prefix;
    case K::HangulT:
      return a == K::HangulV || a == K::HangulLV || a == K::HangulT || a == K::HangulLVT ||
             a == K::Prefix;
    default:
      return false;
  }
}

}  // namespace

// The order of the rules is part of their meaning: a later rule may count on the cases that
// earlier ones have already returned for.
bool BreakBefore(std::u16string_view text, std::size_t index) {
  if (index == 0 || index >= text.size()) return false;
  const Kind before = KindOf(text[index - 1]);
  Kind after = KindOf(text[index]);
  // Line breaks: after them always, before them and inside CR LF never.
  if (before == K::CarriageReturn) return after != K::LineFeed;
  // CR is settled above, so this covers the other line breaks: between two LFs the answer is true,
  // and an empty line stays a line.
  if (IsHardBreak(before)) return true;
  if (IsHardBreak(after)) return false;
  // Spaces stay with the word before them, except after a zero-width space.
  if (after == K::Space) return before == K::ZeroWidthSpace;
  // The opportunity a zero-width space gives lies after it, not before.
  if (after == K::ZeroWidthSpace) return false;
  // Resolved only now, because the rules above need the actual neighbour: a mark after a space
  // resolves to Letter, while the space itself stays Space.
  const Kind a = Resolved(text, index - 1);
  // A combining mark counts as a second copy of what it is attached to.
  if (after == K::Mark) after = before == K::Space || before == K::ZeroWidthSpace ? K::Letter : a;
  // Stands before the rule for spaces, so a word joiner forbids the break even when a space
  // precedes it.
  if (a == K::WordJoiner || after == K::WordJoiner || a == K::Glue) return false;
  // The three kinds left out go on to the rules below, where a break before a no-break space
  // remains possible.
  if (after == K::Glue && a != K::Space && a != K::BreakAfter && a != K::Hyphen) return false;
  // Holds even across spaces, since the rule that breaks after a space comes later: in "a )" there
  // is no break before the bracket.
  if (after == K::Close || after == K::CloseParen || after == K::Exclamation ||
      after == K::InfixSeparator || after == K::Solidus)
    return false;
  // Differs from `a` just when spaces stand directly before index; the next rules use it to reach
  // across them.
  const Kind lead = BeforeSpaces(text, index);
  // In "( a" the letter stays with the bracket in spite of the space.
  if (lead == K::Open) return false;
  if (after == K::Open && lead == K::Quotation) return false;
  if (after == K::Nonstarter && (lead == K::Close || lead == K::CloseParen)) return false;
  // Two em dashes stay together, with or without spaces between them.
  if (after == K::Dash && lead == K::Dash) return false;
  // The ordinary break between words: in "one two" index 4 gives true, while index 3, the space
  // itself, was refused above. Moved higher, it would undo the rules that reach across spaces;
  // past this line `a` is never a space.
  if (a == K::Space || a == K::Contingent) return true;
  // A quotation mark holds to its direct neighbours on both sides, as its kind does not tell
  // opening from closing. One that follows a space has already been allowed a break above.
  if (after == K::Quotation || a == K::Quotation) return false;
  // The break falls after a hyphen, not before it: "well-known" is refused at 4 and allowed at 5,
  // where Joined does not list a hyphen before a letter.
  if (after == K::BreakAfter || after == K::Hyphen || after == K::Nonstarter || a == K::BreakBefore)
    return false;
  if (a == K::ZeroWidthSpace) return true;
  // Keeps an ellipsis with the word, number or other leader it follows.
  if (after == K::Leader &&
      (IsLetter(a) || a == K::Ideograph || a == K::Leader || a == K::Numeric || IsHangul(a)))
    return false;
  // Whatever no rule has settled may break unless Joined holds the pair.
  return !Joined(a, after);
}

// An index past the end counts as the end. In "one two", 7 gives 4 and 4 gives 0.
std::size_t WordLeft(std::u16string_view text, std::size_t index) {
  std::size_t i = std::min(index, text.size());
  if (i == 0) return 0;
  // Stepping back first makes the result smaller than the index, so repeated calls reach 0 and do
  // not stay at the same word start.
  --i;
  while (i > 0 && !BreakBefore(text, i)) --i;
  return i;
}

// In "one two", 0 gives 4; 4 gives 4 again, since the index itself is tested first. A caller that
// wants the following word must start one further on.
std::size_t WordRight(std::u16string_view text, std::size_t index) {
  std::size_t i = index;
  while (i < text.size() && text[i] != u'\0' && !BreakBefore(text, i)) ++i;
  // A NUL also ends the walk, so the result may be its position, short of the end of the text.
  return i;
}

// An index at or past the end gives false. The character is judged by its own kind, with no regard
// to its neighbours.
bool IsDelimiter(std::u16string_view text, std::size_t index) {
  if (index >= text.size()) return false;
  const Kind k = KindOf(text[index]);
  return k == K::Space || k == K::HardBreak || k == K::ZeroWidthSpace;
}

}  // namespace wordbreak
