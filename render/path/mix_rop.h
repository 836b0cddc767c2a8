// Mixes as the driver's path and glyph calls give them: the low byte a two-operand raster code
// (1 to 16, with 16 written as 0) for the foreground, the high byte one for the background.
#pragma once

#include <win/winddi.h>

// The ternary raster operation on pattern and destination for each two-operand code. For codes
// 1 to 15 the value is ((code - 1) mod 4) * 0x05 + ((code - 1) / 4) * 0x50: the code's two low
// bits pick what happens where the pattern is 0, its two high bits where it is 1, and 0x05 and
// 0x50 spread them over the destination's two values. Code 16, written 0, is whiteness.
inline constexpr BYTE MixToRop3[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                       0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

inline constexpr BYTE foreground_rop3(MIX mix) { return MixToRop3[mix & 0xF]; }
inline constexpr BYTE background_rop3(MIX mix) { return MixToRop3[(mix >> 8) & 0xF]; }

// Copy pen for foreground and background: what the module's own mask-making fills use.
inline constexpr MIX kCopyPenMix = 0x0D0D;

// The colour of a brush the engine realises as a pattern.
inline constexpr ULONG kPatternBrushSolidColour = 0xFFFFFFFF;
