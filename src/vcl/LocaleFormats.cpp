/*
 * Supplies the date and time formats of the user's locale and the current local time.
 * ReadFormatSettings hands LocaleText to ComposeFormatSettings, which asks it for single items;
 * LocaleType maps each item to the Windows constant. The global FormatSettings is filled during
 * static initialisation and replaced as a whole by GetFormatSettings. Now goes through the
 * LocalClock pointer, so assigning another function changes the time it reports.
 */
#include "LocaleFormats.h"

#include "Utf.h"

namespace {

LCTYPE LocaleType(TLocaleItem item, int index) {
  switch (item) {
    case TLocaleItem::ShortDate:
      return LOCALE_SSHORTDATE;
    case TLocaleItem::DateSeparator:
      return LOCALE_SDATE;
    case TLocaleItem::TimeSeparator:
      return LOCALE_STIME;
    case TLocaleItem::TimeLeadingZero:
      return LOCALE_ITLZERO;
    case TLocaleItem::TimeClock:
      return LOCALE_ITIME;
    case TLocaleItem::TimeMarkerPosition:
      return LOCALE_ITIMEMARKPOSN;
    case TLocaleItem::AMString:
      return LOCALE_S1159;
    case TLocaleItem::PMString:
      return LOCALE_S2359;
    case TLocaleItem::ShortMonthName:
      return LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(index - 1);
    case TLocaleItem::LongMonthName:
      return LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(index - 1);
    // The locale counts the days from Monday; the formats from Sunday.
    case TLocaleItem::ShortDayName:
      // Index 1 is Sunday: (1 + 5) % 7 = 6 selects the seventh name, and index 2 gives 0, Monday.
      return LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>((index + 5) % 7);
    case TLocaleItem::LongDayName:
      return LOCALE_SDAYNAME1 + static_cast<LCTYPE>((index + 5) % 7);
  }
  return 0;
}

std::optional<std::string> LocaleText(TLocaleItem item, int index) {
  // The wide call: the user's locale may hold characters that the ANSI code page lacks.
  wchar_t buffer[256];
  // The returned length counts the closing zero, hence the length - 1 below; failure, including a
  // text too long for the buffer, returns 0.
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LocaleType(item, index), buffer, 256);
  if (length <= 0) return std::nullopt;
  return Narrow(std::wstring_view(buffer, static_cast<std::size_t>(length - 1)));
}

}  // namespace

TFormatSettings ReadFormatSettings() { return ComposeFormatSettings(LocaleText); }

TFormatSettings FormatSettings = ReadFormatSettings();

void GetFormatSettings() { FormatSettings = ReadFormatSettings(); }

namespace {

TDateTimeParts SystemLocalTime() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

TLocalClock LocalClock = SystemLocalTime;

TDateTimeParts Now() { return LocalClock(); }
