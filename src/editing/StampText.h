// The texts of the stamps that the notes window inserts: date and time, and separator
// lines. Portable.
#pragma once

#include <string>

#include "DateTimeFormat.h"

enum class TStamp {
  TimeDate,       // the date, the time
  DateSeparator,  // 32 hyphens, the date, the time
  LineSeparator,  // 46 hyphens
};

// One line, no line break; each part is followed by one space.
std::string StampText(TStamp stamp, const TDateTimeParts& now, const TFormatSettings& settings);
