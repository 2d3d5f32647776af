// Pixels per inch: the windows are laid out in pixels at 96 per inch and scaled to the
// pixels per inch of the screen they are on (the program is aware of each screen's).
#pragma once

#include <windows.h>

inline constexpr int kDesignDpi = 96;

// The system's pixels per inch (the primary screen's at sign-in).
int SystemDpi();
// A window's pixels per inch: its screen's where Windows keeps one per screen, else the
// system's.
int WindowDpi(HWND window);
// A length of the 96-per-inch layout at `dpi`, and back.
inline int ScaleToDpi(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }
inline int ScaleFromDpi(int value, int dpi) { return MulDiv(value, kDesignDpi, dpi); }
// A system metric (SM_CXSMICON, ...) as it is at `dpi`.
int SystemMetricForDpi(int index, int dpi);
