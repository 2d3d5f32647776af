/*
 * Builds each stamp from the caller's time and format settings, without reading the clock itself.
 */
#include "StampText.h"

namespace {

std::string DateAndTime(const TDateTimeParts& now, const TFormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, now, settings) + " " +
         FormatDateTime(settings.LongTimeFormat, now, settings) + " ";
}

}  // namespace

std::string StampText(TStamp stamp, const TDateTimeParts& now, const TFormatSettings& settings) {
  switch (stamp) {
    case TStamp::TimeDate:
      return DateAndTime(now, settings);
    case TStamp::DateSeparator:
      return std::string(32, '-') + " " + DateAndTime(now, settings);
    case TStamp::LineSeparator:
      return std::string(46, '-') + " ";
  }
  // Reached only by a value outside the enumeration; every named stamp returns above.
  return "";
}
