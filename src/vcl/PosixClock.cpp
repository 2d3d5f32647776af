// The local clock where the program's portable parts run natively (their tests and
// benchmarks on Linux); the Windows side's clock is in LocaleFormats.cpp.
#include <ctime>

#include "DateTimeFormat.h"

namespace {

TDateTimeParts SystemLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace

TLocalClock LocalClock = SystemLocalTime;
