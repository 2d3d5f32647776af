/*
 * Turns regional settings into date and time pictures, and writes a moment out through such a
 * picture. ComposeFormatSettings overlays the locale's answers on the built-in defaults, and the
 * resulting settings supply FormatDateTime with names, separators and marker texts. FormatDateTime
 * first searches the whole picture for a morning/afternoon marker, then walks it from left to
 * right, remembering whether an hour came last. Nothing carries over from one call to the next.
 */
#include "DateTimeFormat.h"

#include <cctype>

#include "SysUtils.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which bytes of UTF-8 text can be where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only `text` is lowered, so `prefix` must be given in lower case. `at` must not exceed the text's
// size, or the unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != prefix[i]) return false;
  return true;
}

// The length of the marker specifier at `at` ("AMPM", "am/pm", "a/p"), or 0.
std::size_t MarkerAt(std::string_view picture, std::size_t at) {
  // The three lengths differ (4, 5 and 3), and FormatDateTime tells the markers apart by length
  // alone.
  for (std::string_view marker : {"ampm", "am/pm", "a/p"})
    if (StartsWithNoCase(picture, at, marker)) return marker.size();
  return 0;
}

// The position after the literal text that starts with the quote at `at`.
std::size_t AfterQuoted(std::string_view picture, std::size_t at) {
  // Either quote character ends only at its own kind, so "it's" in double quotes keeps its
  // apostrophe. Without a closing quote the literal runs to the end of the picture.
  const std::size_t close = picture.find(picture[at], at + 1);
  return close == std::string_view::npos ? picture.size() : close + 1;
}

bool HasMarker(std::string_view picture) {
  for (std::size_t i = 0; i < picture.size();) {
    if (picture[i] == '"' || picture[i] == '\'') {
      // Quoted text is skipped so that a literal such as "ampm" does not switch the hours to the
      // 12-hour clock.
      i = AfterQuoted(picture, i);
    } else if (MarkerAt(picture, i)) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

template <std::size_t N>
const std::string& Name(const std::array<std::string, N>& names, int oneBased) {
  static const std::string none;
  // An index outside 1..N yields an empty name instead of reading past the array.
  if (oneBased < 1 || oneBased > static_cast<int>(N)) return none;
  return names[static_cast<std::size_t>(oneBased - 1)];
}

}  // namespace

int DayOfWeek(int year, int month, int day) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day takes effect only from
  // March on. For 1 March 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, remainder 5, result 6, a
  // Friday.
  if (month < 3) year -= 1;
  const int m = month >= 1 && month <= 12 ? month : 1;
  const int sunday0 = (year + year / 4 - year / 100 + year / 400 + offsets[m - 1] + day) % 7;
  // A negative year can leave a negative remainder; adding 7 keeps the result within 1..7.
  return (sunday0 + 7) % 7 + 1;
}

std::string ComposeLongTimeFormat(bool leadingZero, bool twelveHour, bool markerFirst) {
  const std::string time = std::string(leadingZero ? "hh" : "h") + ":mm:ss";
  if (!twelveHour) return time;
  return markerFirst ? "AMPM " + time : time + " AMPM";
}

TFormatSettings ComposeFormatSettings(const TLocaleQuery& locale) {
  auto text = [&locale](TLocaleItem item, int index, const std::string& fallback) {
    const std::optional<std::string> value = locale(item, index);
    return value && !value->empty() ? *value : fallback;
  };
  // A missing answer reads as "0". With no clock setting the picture is therefore a 12-hour one,
  // in line with the default LongTimeFormat.
  auto flag = [&text](TLocaleItem item) { return StrToIntDef(text(item, 0, "0"), 0) != 0; };

  TFormatSettings settings;
  settings.ShortDateFormat = text(TLocaleItem::ShortDate, 0, settings.ShortDateFormat);
  settings.DateSeparator = text(TLocaleItem::DateSeparator, 0, settings.DateSeparator);
  settings.TimeSeparator = text(TLocaleItem::TimeSeparator, 0, settings.TimeSeparator);
  settings.TimeAMString = text(TLocaleItem::AMString, 0, settings.TimeAMString);
  settings.TimePMString = text(TLocaleItem::PMString, 0, settings.TimePMString);
  settings.LongTimeFormat =
      ComposeLongTimeFormat(flag(TLocaleItem::TimeLeadingZero), !flag(TLocaleItem::TimeClock),
                            flag(TLocaleItem::TimeMarkerPosition));
  for (int i = 1; i <= 12; ++i) {
    auto& shortName = settings.ShortMonthNames[static_cast<std::size_t>(i - 1)];
    auto& longName = settings.LongMonthNames[static_cast<std::size_t>(i - 1)];
    shortName = text(TLocaleItem::ShortMonthName, i, shortName);
    longName = text(TLocaleItem::LongMonthName, i, longName);
  }
  for (int i = 1; i <= 7; ++i) {
    auto& shortName = settings.ShortDayNames[static_cast<std::size_t>(i - 1)];
    auto& longName = settings.LongDayNames[static_cast<std::size_t>(i - 1)];
    shortName = text(TLocaleItem::ShortDayName, i, shortName);
    longName = text(TLocaleItem::LongDayName, i, longName);
  }
  return settings;
}

std::string FormatDateTime(std::string_view picture, const TDateTimeParts& moment,
                           const TFormatSettings& settings) {
  // Settled before the loop because the hour usually precedes its marker, as in "h:mm AMPM".
  const bool twelveHour = HasMarker(picture);
  const bool afternoon = moment.hour >= 12;
  std::string out;
  bool afterHour = false;  // the last specifier was an hour: "m" means minutes
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = AfterQuoted(picture, i);
      // Leaves out the closing quote if there is one. The test on `end` keeps a lone quote at the
      // picture's end from counting as its own close.
      const std::size_t close = end > i + 1 && picture[end - 1] == c ? end - 1 : end;
      out.append(picture.substr(i + 1, close - i - 1));
      i = end;
      continue;
    }
    // Must come before the test for '/', or the slash in "am/pm" would turn into the date
    // separator.
    if (const std::size_t length = MarkerAt(picture, i)) {
      if (length == 4) {
        out += afternoon ? settings.TimePMString : settings.TimeAMString;
      } else {
        // "am/pm" or "a/p": the half of the picture's own letters that applies.
        const std::size_t half = (length - 1) / 2;
        // For "am/pm" half is 2, so the afternoon text starts at i + 3; for "a/p" half is 1 and it
        // starts at i + 2. The picture's own case is kept.
        out.append(picture.substr(afternoon ? i + half + 1 : i, half));
      }
      afterHour = false;
      i += length;
      continue;
    }
    if (c == '/') {
      out += settings.DateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += settings.TimeSeparator;
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      // A character beyond ASCII, all of its bytes, stands for itself: no byte of it
      // is ever read as a letter of the picture.
      std::size_t end = i + 1;
      // UTF-8 continuation bytes have the form 10xxxxxx: E2 82 AC is copied as one piece of three
      // bytes.
      while (end < picture.size() && (static_cast<unsigned char>(picture[end]) & 0xC0) == 0x80)
        ++end;
      out.append(picture.substr(i, end - i));
      i = end;
      continue;
    }
    const char letter = Lower(c);
    std::size_t run = 1;
    while (i + run < picture.size() && Lower(picture[i + run]) == letter) ++run;
    const int count = static_cast<int>(run);
    switch (letter) {
      case 'd':
        if (count <= 2) {
          out += PadNumber(moment.day, count);
        } else {
          const int weekday = DayOfWeek(moment.year, moment.month, moment.day);
          out += count == 3 ? Name(settings.ShortDayNames, weekday)
                            : Name(settings.LongDayNames, weekday);
        }
        break;
      case 'm':
        // Separators and literals leave afterHour set, so "h:mm" reaches this branch; in "h:mm mm"
        // the second group is the month again.
        if (count <= 2 && afterHour) {
          out += PadNumber(moment.minute, count);
        } else if (count <= 2) {
          out += PadNumber(moment.month, count);
        } else {
          out += count == 3 ? Name(settings.ShortMonthNames, moment.month)
                            : Name(settings.LongMonthNames, moment.month);
        }
        break;
      case 'y':
        out += count <= 2 ? PadNumber(moment.year % 100, 2) : PadNumber(moment.year, 4);
        break;
      case 'h': {
        int hour = moment.hour;
        if (twelveHour) {
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += PadNumber(hour, count >= 2 ? 2 : 1);
        break;
      }
      case 'n':
        out += PadNumber(moment.minute, count >= 2 ? 2 : 1);
        break;
      case 's':
        out += PadNumber(moment.second, count >= 2 ? 2 : 1);
        break;
      case 'z':
        out += PadNumber(moment.millisecond, count >= 2 ? 3 : 1);
        break;
      default:
        // Copied from the picture, not from `letter`, to keep its case. The `continue` skips the
        // update of afterHour, so "h mm" still gives minutes.
        out.append(picture.substr(i, run));
        i += run;
        continue;
    }
    afterHour = letter == 'h';
    i += run;
  }
  return out;
}
