// Date and time pictures: the formats taken from the user's regional settings and the
// formatting of a date and time with them. Portable.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A moment of the local clock, as the calendar shows it.
struct TDateTimeParts {
  int year = 1899, month = 12, day = 30;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The program's one local clock: the system's (each platform's side defines it), or
// another that a test points it to so as to fix the moment.
using TLocalClock = TDateTimeParts (*)();
extern TLocalClock LocalClock;

// 1 for Sunday up to 7 for Saturday (Gregorian calendar).
int DayOfWeek(int year, int month, int day);

// The pictures and names that dates and times are formatted with. The defaults are the
// ones used where the regional settings give nothing.
struct TFormatSettings {
  std::string ShortDateFormat = "m/d/yy";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string TimeAMString = "am";
  std::string TimePMString = "pm";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
};

// The regional settings that the formats are made from.
enum class TLocaleItem {
  ShortDate,  // the short date picture
  DateSeparator,
  TimeSeparator,
  TimeLeadingZero,     // "1": hours with two digits
  TimeClock,           // "0": 12-hour clock, "1": 24-hour clock
  TimeMarkerPosition,  // non-zero: the morning/afternoon marker before the hour
  AMString,
  PMString,
  ShortMonthName,  // index 1..12
  LongMonthName,   // index 1..12
  ShortDayName,    // index 1 (Sunday)..7
  LongDayName,     // index 1 (Sunday)..7
};

// One answer of the regional settings; nothing when they give none. An empty text
// counts as none.
using TLocaleQuery = std::function<std::optional<std::string>(TLocaleItem item, int index)>;

// The formats made from the regional settings: the short date picture as the locale
// gives it, and the long time picture composed from the clock, leading zero and marker
// position ("h" or "hh", then ":mm:ss", then " AMPM" or a leading "AMPM " on a 12-hour
// clock).
TFormatSettings ComposeFormatSettings(const TLocaleQuery& locale);
std::string ComposeLongTimeFormat(bool leadingZero, bool twelveHour, bool markerFirst);

// Formats a moment with a picture (UTF-8, read by characters: a character beyond ASCII
// stands for itself). Letters are read without regard to case:
//   d dd            day, without or with a leading zero
//   ddd dddd        short or long day name
//   m mm            month, or minutes right after an hour (h:mm)
//   mmm mmmm        short or long month name
//   yy yyyy         year with two or four digits (one to two letters: two digits)
//   h hh            hour (12-hour when the picture has a marker), n nn minutes,
//   s ss            seconds, z zzz milliseconds
//   AMPM            the settings' marker texts; am/pm and a/p: those letters
//   /  :            the date and the time separator
//   "text" 'text'   literal text
// Every other character stands for itself.
std::string FormatDateTime(std::string_view picture, const TDateTimeParts& moment,
                           const TFormatSettings& settings);
