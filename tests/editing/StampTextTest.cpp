// The stamps' texts: exact hyphen counts, one space after each part, no line break.
#include <gtest/gtest.h>

#include <string>

#include "StampText.h"

namespace {

const TDateTimeParts kNewYearsEve{1998, 12, 31, 23, 5, 9, 0};

TEST(StampTextTest, EachStampIsOneLineWithASpaceAfterEachPart) {
  const TFormatSettings fallback;  // what is used when the regional settings give nothing
  TFormatSettings german;
  german.ShortDateFormat = "dd.MM.yyyy";
  german.DateSeparator = ".";
  german.LongTimeFormat = "hh:mm:ss";

  const std::string hyphens32(32, '-'), hyphens46(46, '-');
  struct Case {
    TStamp stamp;
    const TFormatSettings& settings;
    std::string expected;
  };
  const Case cases[] = {
      {TStamp::TimeDate, fallback, "12/31/98 11:05:09 pm "},
      {TStamp::TimeDate, german, "31.12.1998 23:05:09 "},
      {TStamp::DateSeparator, fallback, hyphens32 + " 12/31/98 11:05:09 pm "},
      {TStamp::DateSeparator, german, hyphens32 + " 31.12.1998 23:05:09 "},
      {TStamp::LineSeparator, fallback, hyphens46 + " "},
      {TStamp::LineSeparator, german, hyphens46 + " "},
  };
  for (const Case& c : cases) {
    const std::string text = StampText(c.stamp, kNewYearsEve, c.settings);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  }
}

}  // namespace
