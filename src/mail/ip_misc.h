// Host names and addresses, mail addresses in recipient texts, and the text of the
// Date header. The sockets library is started here once for the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "DateTimeFormat.h"

// An IPv4 address in network byte order; all ones is none.
using TIpAddress = std::uint32_t;
constexpr TIpAddress kNoAddress = 0xFFFFFFFFu;

// True when the sockets library was started with the program (always natively).
bool SocketsStarted();

// A dotted-decimal address as it is, else the first address of the name's entry;
// kNoAddress for an empty name or one that cannot be resolved.
TIpAddress ResolveHost(const std::string& name);
// The local host's official name, "127.0.0.1" when there is none.
std::string LocalHostName();
// "a.b.c.d", most significant byte first.
std::string DottedAddress(TIpAddress address);

// The n-th (from 1) mail address in a text that lists addresses separated by spaces,
// commas or semicolons, each optionally in "<>", "()" or double quotes; empty when
// the text holds fewer than n at signs.
std::string ExtractAddress(std::string_view text, int n);

// Seconds from 1 January 1970 00:00:00 to t, rounded to the nearest second.
std::int64_t SecondsSince1970(const TDateTimeParts& t);

// "Fri, 5 Jun 1998 09:03:07 +0200": the Date header's text for t in the local zone.
std::string MailDate(const TDateTimeParts& t);
// "GMT", "+hhmm" east of UTC or "-hhmm" west of it, for the local zone.
std::string ZoneText();
// The same for a zone whose local time plus `utcOffset` minutes is UTC.
std::string ZoneText(int utcOffset);
// The minutes to add to local time to get UTC, as the system reports them now.
int LocalUtcOffset();
// The same from the system's time-zone information: zoneId 1 when standard time is in
// force, 2 for daylight time, 0 for a zone without daylight time (its bias alone
// holds), anything else when the system has no information (0).
int UtcOffsetFromZoneInformation(int zoneId, int bias, int standardBias, int daylightBias);
