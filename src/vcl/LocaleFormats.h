// The date and time formats of the user's regional settings, and the local clock.
#pragma once

#include <windows.h>

#include "DateTimeFormat.h"

// The formats in force: read from the regional settings when the program starts and
// again whenever Windows announces a change of settings to the application.
extern TFormatSettings FormatSettings;
// Reads the formats from the user's regional settings.
TFormatSettings ReadFormatSettings();
// FormatSettings := ReadFormatSettings().
void GetFormatSettings();

// The current moment of the local clock (LocalClock, which this side defines).
TDateTimeParts Now();
