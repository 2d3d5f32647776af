// Colour values: RGB (red in the low byte) or, with the top bit set, a Windows
// system colour whose index is in the low byte. Portable.
#pragma once

#include <cstdint>

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clBtnFace = clSystemColor | 15;  // COLOR_BTNFACE
inline constexpr TColor clWindow = clSystemColor | 5;    // COLOR_WINDOW
