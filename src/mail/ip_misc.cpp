/*
 * Turns host names into IPv4 addresses and back to text, picks mail addresses out of a recipient
 * list, and builds the Date header's text. A file-level object holds Windows Sockets open from
 * static initialisation until exit, so the lookups need no start call of their own. Dates go
 * through one day count, which gives both the seconds since 1970 and the weekday. The zone text
 * comes from an offset in minutes that is added to local time to get UTC, so its sign is the
 * reverse of the one printed.
 */
#include "ip_misc.h"

#include <ctime>

#include "Sockets.h"
#include "SysUtils.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Starts Windows Sockets 1.1 with the program and releases it at its end. No
// component starts or stops the library itself.
class SocketsLibrary {
 public:
  SocketsLibrary() {
#if defined(_WIN32)
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(1, 1), &data);
    started_ = result != WSAEINVAL && result != WSASYSNOTREADY && result != WSAVERNOTSUPPORTED;
#endif
  }
  ~SocketsLibrary() {
#if defined(_WIN32)
    // WSACleanup must pair with a successful WSAStartup, so a failed start releases nothing.
    if (started_) {
      WSACancelBlockingCall();
      WSACleanup();
    }
#endif
  }
  SocketsLibrary(const SocketsLibrary&) = delete;
  SocketsLibrary& operator=(const SocketsLibrary&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = true;
};

const SocketsLibrary socketsLibrary;

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

// Days from 1 January 1970 to the given date of the Gregorian calendar.
std::int64_t DaysSince1970(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last and keeps it out of the month
  // formula.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years hold 146097 days; 1 January 1970 gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool SocketsStarted() { return socketsLibrary.Started(); }

TIpAddress ResolveHost(const std::string& name) {
  if (name.empty()) return kNoAddress;
  try {
    const TIpAddress dotted = sockets::DottedToAddress(name.c_str());
    if (dotted != kNoAddress) return dotted;
    TIpAddress address;
    return sockets::FirstAddress(name.c_str(), address) ? address : kNoAddress;
  } catch (...) {
    return kNoAddress;
  }
}

std::string LocalHostName() {
  const std::string fallback = "127.0.0.1";
  char name[255] = {};
  // The last zeroed byte stays outside the length passed, so a name that fills the rest is still
  // terminated.
  if (sockets::HostName(name, sizeof name - 1) != 0 || name[0] == '\0') return fallback;
  std::string official;
  return sockets::OfficialName(name, official) ? official : fallback;
}

std::string DottedAddress(TIpAddress address) {
  const std::uint32_t host = sockets::AddressToHost(address);
  return IntToStr(host >> 24) + "." + IntToStr(host >> 16 & 0xFF) + "." +
         IntToStr(host >> 8 & 0xFF) + "." + IntToStr(host & 0xFF);
}

std::string ExtractAddress(std::string_view text, int n) {
  // Also keeps the cast of n below from turning a negative into a huge count.
  if (n < 1) return "";
  std::size_t at = std::string_view::npos;
  for (std::size_t i = 0, seen = 0; i < text.size(); ++i)
    if (text[i] == '@' && ++seen == static_cast<std::size_t>(n)) {
      at = i;
      break;
    }
  if (at == std::string_view::npos) return "";

  std::size_t start = at;
  while (start > 0 && !IsSeparator(text[start - 1])) --start;
  std::size_t end = at;
  while (end < text.size() && !IsSeparator(text[end])) ++end;
  std::string_view address = text.substr(start, end - start);

  // Each end is stripped on its own, without matching pairs.
  while (!address.empty() &&
         (address.front() == '"' || address.front() == '(' || address.front() == '<'))
    address.remove_prefix(1);
  while (!address.empty() &&
         (address.back() == '"' || address.back() == ')' || address.back() == '>'))
    address.remove_suffix(1);
  return std::string(address);
}

std::int64_t SecondsSince1970(const TDateTimeParts& t) {
  return DaysSince1970(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second +
         (t.millisecond >= 500 ? 1 : 0);
}

std::string MailDate(const TDateTimeParts& t) {
  static const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = DaysSince1970(t.year, t.month, t.day);
  // The second + 7 handles days before 1970: -5 gives -1, then 6, Saturday.
  const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1 January 1970: Thursday
  // A month out of range shows as Jan rather than reading past the table.
  const int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  return std::string(dayNames[weekday]) + ", " + IntToStr(t.day) + " " + monthNames[month] + " " +
         IntToStr(t.year) + " " + PadNumber(t.hour, 2) + ":" + PadNumber(t.minute, 2) + ":" +
         PadNumber(t.second, 2) + " " + ZoneText();
}

std::string ZoneText() { return ZoneText(LocalUtcOffset()); }

std::string ZoneText(int utcOffset) {
  if (utcOffset == 0) return "GMT";
  // An offset of -120 gives "+0200", 330 gives "-0530".
  const char sign = utcOffset < 0 ? '+' : '-';
  const int minutes = utcOffset < 0 ? -utcOffset : utcOffset;
  return sign + PadNumber(minutes / 60, 2) + PadNumber(minutes % 60, 2);
}

// With bias -60 and daylightBias -60, zoneId 2 gives -120.
int UtcOffsetFromZoneInformation(int zoneId, int bias, int standardBias, int daylightBias) {
  switch (zoneId) {
    case 1:
      return bias + standardBias;  // standard time in force
    case 2:
      return bias + daylightBias;  // daylight time in force
    case 0:
      return bias;  // a zone that has no daylight time
    default:
      return 0;  // no information
  }
}

int LocalUtcOffset() {
#if defined(_WIN32)
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = GetTimeZoneInformation(&zone);
  // The invalid id becomes -1 and so reaches the default case, offset 0.
  return UtcOffsetFromZoneInformation(id == TIME_ZONE_ID_INVALID ? -1 : static_cast<int>(id),
                                      zone.Bias, zone.StandardBias, zone.DaylightBias);
#else
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  // tm_gmtoff counts seconds east of UTC, hence the negation: 7200 becomes -120.
  return static_cast<int>(-local.tm_gmtoff / 60);
#endif
}
