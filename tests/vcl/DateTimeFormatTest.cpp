// Date and time pictures: composing them from regional settings, and formatting.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "DateTimeFormat.h"

namespace {

// Checks date and time formatting in two halves that share the settings record: a picture plus a
// moment gives text, and regional values give the pictures, separators and markers. FormatDateTime
// runs against hand-filled settings, while ComposeFormatSettings is fed from a map standing in for
// the system's locale. The last test joins both, formatting a moment with the very settings that
// were composed. The two moments are chosen to differ: one has two-digit day and month and an
// afternoon hour, the other single digits and hour 0, so padding and the 12-hour clock both show.
const TDateTimeParts kNewYearsEve{1998, 12, 31, 23, 5, 9, 7};
const TDateTimeParts kEarlyMorning{2001, 2, 3, 0, 7, 3, 45};

struct PictureCase {
  const char* picture;
  TDateTimeParts moment;
  const char* expected;
};

class FormatDateTimeTest : public testing::TestWithParam<PictureCase> {};

TEST_P(FormatDateTimeTest, FormatsThePicture) {
  const PictureCase& c = GetParam();
  TFormatSettings settings;
  // Separators and markers unlike the characters in the pictures prove that "/" and ":" are
  // replaced: "m/d/yy" must give "12-31-98".
  settings.DateSeparator = "-";
  settings.TimeSeparator = ".";
  settings.TimeAMString = "vorm.";
  settings.TimePMString = "nachm.";
  EXPECT_EQ(FormatDateTime(c.picture, c.moment, settings), c.expected) << c.picture;
}

// Hour and marker depend on each other across the whole picture: in "h:mm:ss AMPM" the marker
// follows the hour, yet 23 must already come out as 11, and hour 0 as 12. A quoted marker does not
// count, so "'ampm' h" keeps 23. AMPM takes the texts of the settings, while am/pm, AM/PM and a/p
// give their own letters. Byte strings are split before a digit or a letter from a to f, because a
// hex escape would swallow it.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatDateTimeTest,
    testing::Values(
        // Days, months and years, with the separators of the settings.
        PictureCase{"m/d/yy", kNewYearsEve, "12-31-98"},
        PictureCase{"M/d/yyyy", kEarlyMorning, "2-3-2001"},
        PictureCase{"dd/MM/yyyy", kEarlyMorning, "03-02-2001"},
        PictureCase{"d.M.yyyy", kEarlyMorning, "3.2.2001"},
        PictureCase{"yyyy. M. d.", kNewYearsEve, "1998. 12. 31."},
        PictureCase{"y", kEarlyMorning, "01"},
        PictureCase{"ddd dddd", kNewYearsEve, "Thu Thursday"},
        PictureCase{"mmm MMMM", kEarlyMorning, "Feb February"},
        // Hours: 12-hour only where the picture has a marker.
        PictureCase{"h:mm:ss AMPM", kNewYearsEve, "11.05.09 nachm."},
        PictureCase{"AMPM h:mm:ss", kEarlyMorning, "vorm. 12.07.03"},
        PictureCase{"hh:mm:ss", kNewYearsEve, "23.05.09"},
        PictureCase{"h:mm:ss", kEarlyMorning, "0.07.03"},
        PictureCase{"hh:mm am/pm", kEarlyMorning, "12.07 am"},
        PictureCase{"hh:mm ampm", kNewYearsEve, "11.05 nachm."},
        PictureCase{"h AM/PM", kNewYearsEve, "11 PM"}, PictureCase{"h a/p", kEarlyMorning, "12 a"},
        PictureCase{"hh:nn:ss.zzz", kEarlyMorning, "00.07.03.045"},
        // "m" is the month except right after an hour.
        PictureCase{"h m", kNewYearsEve, "23 5"}, PictureCase{"m h", kNewYearsEve, "12 23"},
        // Literal text, in either quotes, and characters without a meaning.
        PictureCase{"d 'de' mmmm", kEarlyMorning, "3 de February"},
        PictureCase{"\"h:m\" h", kNewYearsEve, "h:m 23"},
        PictureCase{"'ampm' h", kNewYearsEve, "ampm 23"},
        PictureCase{"dd 'unclosed", kNewYearsEve, "31 unclosed"},
        PictureCase{"[dd] #", kNewYearsEve, "[31] #"}, PictureCase{"", kNewYearsEve, ""},
        // Characters beyond ASCII stand for themselves, whatever their bytes.
        PictureCase{"yyyy\xE5\xB9\xB4"
                    "M\xE6\x9C\x88"
                    "d\xE6\x97\xA5",
                    kNewYearsEve,
                    "1998\xE5\xB9\xB4"
                    "12\xE6\x9C\x88"
                    "31\xE6\x97\xA5"},
        PictureCase{"h\xE6\x99\x82mm\xE5\x88\x86", kNewYearsEve,
                    "23\xE6\x99\x82"
                    "05\xE5\x88\x86"},
        PictureCase{"d\xCE\xBC\xCE\xBC y", kEarlyMorning, "3\xCE\xBC\xCE\xBC 01"},
        PictureCase{"d\xFF\x80m", kEarlyMorning,
                    "3\xFF\x80"
                    "2"}));

TEST(FormatDateTimeNamesTest, NamesAndMarkersOfTheLocaleComeOutWhole) {
  TFormatSettings settings;
  // Name arrays start at 0, so 11 is December; the short day name at 4 is Thursday, counted from
  // Sunday.
  settings.LongMonthNames[11] =
      "\xCE\x94\xCE\xB5\xCE\xBA\xCE\xB5\xCE\xBC\xCE\xB2\xCF\x81\xCE\xAF\xCE\xBF\xCF\x85";
  settings.ShortDayNames[4] = "\xCE\xA0\xCE\xB5\xCE\xBC";
  settings.TimeAMString = "\xE5\x8D\x88\xE5\x89\x8D";
  settings.TimePMString = "\xE5\x8D\x88\xE5\xBE\x8C";
  // The time separator is left at its default here, hence the ":" in the result.
  EXPECT_EQ(FormatDateTime("ddd d mmmm yyyy AMPM h:mm", kNewYearsEve, settings),
            "\xCE\xA0\xCE\xB5\xCE\xBC 31 "
            "\xCE\x94\xCE\xB5\xCE\xBA\xCE\xB5\xCE\xBC\xCE\xB2\xCF\x81\xCE\xAF\xCE\xBF\xCF\x85 1998 "
            "\xE5\x8D\x88\xE5\xBE\x8C 11:05");
}

// Results run from 1 to 7, one more than the index of the matching day name.
TEST(DayOfWeekTest, CountsFromSunday) {
  EXPECT_EQ(DayOfWeek(1998, 12, 31), 5);  // a Thursday
  EXPECT_EQ(DayOfWeek(2000, 2, 29), 3);   // a Tuesday, in a century's leap year
  // 1900 divides by 100 but not by 400; counting a 29 February would give 6.
  EXPECT_EQ(DayOfWeek(1900, 3, 1), 5);    // a Thursday, after a century without one
  EXPECT_EQ(DayOfWeek(2023, 1, 1), 1);    // a Sunday
  EXPECT_EQ(DayOfWeek(2024, 12, 28), 7);  // a Saturday
}

using Locale = std::map<std::pair<TLocaleItem, int>, std::string>;

TFormatSettings FromLocale(const Locale& values) {
  // The lookup refers to the caller's map, which may be a temporary, so it must not be used after
  // this call.
  return ComposeFormatSettings(
      [&values](TLocaleItem item, int index) -> std::optional<std::string> {
        auto found = values.find({item, index});
        // An absent key gives no value at all, which differs from a key holding an empty text; the
        // tests use both.
        if (found == values.end()) return std::nullopt;
        return found->second;
      });
}

TEST(ComposeFormatSettingsTest, TheLongTimeFollowsClockLeadingZeroAndMarkerPosition) {
  struct Case {
    const char* clock;
    const char* leadingZero;
    const char* markerPosition;
    const char* expected;
  };
  // With clock "1" the marker is dropped wherever its position puts it, as {"1", "1", "1"} shows.
  const Case cases[] = {
      {"0", "0", "0", "h:mm:ss AMPM"},  {"0", "1", "0", "hh:mm:ss AMPM"},
      {"0", "0", "1", "AMPM h:mm:ss"},  {"0", "1", "1", "AMPM hh:mm:ss"},
      {"1", "0", "0", "h:mm:ss"},       {"1", "1", "1", "hh:mm:ss"},
      {"0", "2", "7", "AMPM hh:mm:ss"},  // any non-zero value counts
      {"x", "", "0", "h:mm:ss AMPM"},    // unreadable values count as 0
  };
  for (const Case& c : cases) {
    const TFormatSettings settings =
        FromLocale({{{TLocaleItem::TimeClock, 0}, c.clock},
                    {{TLocaleItem::TimeLeadingZero, 0}, c.leadingZero},
                    {{TLocaleItem::TimeMarkerPosition, 0}, c.markerPosition}});
    EXPECT_EQ(settings.LongTimeFormat, c.expected) << c.clock << c.leadingZero << c.markerPosition;
  }
}

TEST(ComposeFormatSettingsTest, TakesTheLocaleValuesAndFallsBackWhereItGivesNone) {
  const TFormatSettings german = FromLocale({{{TLocaleItem::ShortDate, 0}, "dd.MM.yyyy"},
                                             {{TLocaleItem::DateSeparator, 0}, "."},
                                             {{TLocaleItem::TimeSeparator, 0}, ":"},
                                             {{TLocaleItem::TimeClock, 0}, "1"},
                                             {{TLocaleItem::TimeLeadingZero, 0}, "1"},
                                             {{TLocaleItem::AMString, 0}, "AM"},
                                             {{TLocaleItem::LongMonthName, 3}, "M\xE4rz"},
                                             {{TLocaleItem::ShortDayName, 1}, "So"}});
  EXPECT_EQ(german.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(german.DateSeparator, ".");
  EXPECT_EQ(german.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(german.TimeAMString, "AM");
  // Each marker falls back by itself: AM was given, PM was not.
  EXPECT_EQ(german.TimePMString, "pm");
  // Locale month 3 lands at index 2, and its single byte above ASCII passes through unchanged.
  EXPECT_EQ(german.LongMonthNames[2], "M\xE4rz");
  // One given month name leaves its neighbours at their defaults.
  EXPECT_EQ(german.LongMonthNames[3], "April");
  EXPECT_EQ(german.ShortDayNames[0], "So");

  // Nothing, or only empty texts: the fallback formats and markers.
  for (const Locale& none : {Locale{}, Locale{{{TLocaleItem::ShortDate, 0}, ""},
                                              {{TLocaleItem::DateSeparator, 0}, ""},
                                              {{TLocaleItem::AMString, 0}, ""},
                                              {{TLocaleItem::PMString, 0}, ""}}}) {
    const TFormatSettings fallback = FromLocale(none);
    EXPECT_EQ(fallback.ShortDateFormat, "m/d/yy");
    EXPECT_EQ(fallback.LongTimeFormat, "h:mm:ss AMPM");
    EXPECT_EQ(fallback.DateSeparator, "/");
    EXPECT_EQ(fallback.TimeSeparator, ":");
    // In the joined picture the first "m" must give month 12 and the "mm" after the hour minute
    // 05.
    EXPECT_EQ(FormatDateTime(fallback.ShortDateFormat + " " + fallback.LongTimeFormat, kNewYearsEve,
                             fallback),
              "12/31/98 11:05:09 pm");
  }
}

}  // namespace
