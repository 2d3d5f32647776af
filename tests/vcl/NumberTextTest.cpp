// Text to number, as the settings store reads its numbers and flags.
#include <gtest/gtest.h>

#include "RegistryRules.h"
#include "SysUtils.h"

namespace {

struct NumberCase {
  const char* text;
  int expected;  // with the default 8
};

// No text here stands for 8, so an expected 8 means that the text was refused and the default
// returned. Leading spaces are skipped, but trailing ones refuse the text. Up to eight hexadecimal
// digits are taken as a 32-bit pattern, so $FFFFFFFF is -1, while a ninth digit is refused even if
// it is a leading zero. Decimal text may have more zeros in front but must fit an int.
const NumberCase kNumberCases[] = {
    {"12", 12},
    {" 12", 12},
    {"   12", 12},
    {"+12", 12},
    {"-12", -12},
    {"12pt", 8},
    {"12 ", 8},
    {"1 2", 8},
    {"", 8},
    {" ", 8},
    {"+", 8},
    {"-", 8},
    {"--1", 8},
    {"+-1", 8},
    {"- 1", 8},
    {"\t12", 8},
    {"0x10", 16},
    {"0X10", 16},
    {"$10", 16},
    {"$ff", 255},
    {"$FF", 255},
    {"0xff", 255},
    {"$", 8},
    {"0x", 8},
    {"0X", 8},
    {" 0x10", 8},  // the prefix is replaced only at the very start
    {"-0x10", 8},
    {"-$10", 8},
    {"+$10", 8},
    {"$1g", 8},
    {"0x1g", 8},
    {"$FFFFFFFF", -1},
    {"$80000000", -2147483647 - 1},
    {"$7FFFFFFF", 2147483647},
    {"$00000010", 16},
    {"$000000010", 8},  // nine hexadecimal digits
    {"$100000000", 8},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", 8},
    {"-2147483649", 8},
    {"99999999999999999999", 8},
    {"0000000000000000000012", 12},
    {"-0", 0},
    {"0", 0},
    {"8388608", 8388608},
    {"-2147483643", -2147483643},  // the system window colour
    {"１２", 8},
};

TEST(NumberText, StoredTextGivesNumberOrDefault) {
  for (const auto& c : kNumberCases)
    EXPECT_EQ(RegistryTextToInt(c.text, 8), c.expected) << "text \"" << c.text << "\"";
}

// Shows where the two prefixes are handled: StrToIntDef itself accepts $ but not 0x, so "0x10"
// gives the default here and 16 through RegistryTextToInt.
TEST(NumberText, PlainConversionKnowsNoHexPrefix) {
  EXPECT_EQ(StrToIntDef("0x10", 8), 8);
  EXPECT_EQ(StrToIntDef("$10", 8), 16);
  EXPECT_EQ(StrToInt(" -17"), -17);
  // Caught by hand because the message is checked as well as the type; it must quote the refused
  // text.
  try {
    StrToInt("17a");
    FAIL() << "no EConvertError";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'17a' is not a valid integer value");
  }
}

// Numbers are stored as plain signed decimal and flags as 1 or 0. The four integer texts also
// stand in kNumberCases, which shows that each reads back as the number it came from.
TEST(NumberText, StoredForms) {
  EXPECT_EQ(RegistryIntText(8388608), "8388608");
  EXPECT_EQ(RegistryIntText(-2147483643), "-2147483643");
  EXPECT_EQ(RegistryIntText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(RegistryIntText(0), "0");
  EXPECT_EQ(RegistryBoolText(true), "1");
  EXPECT_EQ(RegistryBoolText(false), "0");
}

struct DataCase {
  std::uint32_t type;
  std::string data;
  std::string text;
};

// The width is a minimum, so 123 at width 2 is not cut. The last row needs care: the magnitude of
// the smallest int does not fit an int, so negating it as an int would overflow.
TEST(NumberText, PaddedWithLeadingZeros) {
  struct Case {
    int value, width;
    const char* text;
  };
  const Case cases[] = {
      {5, 2, "05"},
      {12, 2, "12"},
      {123, 2, "123"},
      {0, 2, "00"},
      {7, 0, "7"},
      {7, 4, "0007"},
      {-5, 2, "05"},  // date and zone parts are magnitudes: no sign
      {-2147483647 - 1, 1, "2147483648"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PadNumber(c.value, c.width), c.text) << c.value << " " << c.width;
}

TEST(RegistryData, TextEndsAtFirstZeroOrAtTheEnd) {
  // Data with zeros in it is built with an explicit length, since a plain literal would end at its
  // first zero. "Ari\0al\0" is thus seven bytes, of which only "Ari" is text.
  const DataCase cases[] = {
      {kRegString, std::string("Arial\0", 6), "Arial"},
      {kRegString, "Arial", "Arial"},  // no terminating zero
      {kRegString, std::string("Ari\0al\0", 7), "Ari"},
      {kRegString, std::string("\0", 1), ""},
      {kRegExpandString, "%TEMP%", "%TEMP%"},  // taken as it is
      {kRegString, "", ""},
      {kRegDWord, "", ""},  // empty data is empty text whatever the type
      {kRegBinary, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegistryDataText("FName", c.type, c.data), c.text) << c.data;
}

TEST(RegistryData, OtherTypesAreRefusedByName) {
  for (std::uint32_t type : {0u, 3u, 4u, 7u}) {  // none, binary, DWORD, multi-string {
    try {
      // The data must not be empty, because empty data is accepted for other types too.
      RegistryDataText("FSize", type, std::string("\x0c\0\0\0", 4));
      ADD_FAILURE() << "type " << type << " accepted";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "Invalid data type for 'FSize'");
    }
  }
}

}  // namespace
