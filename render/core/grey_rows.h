// Rows of 24-bit pixels to 8-bit grey, the hot loop of colour reduction: a portable loop, and
// on x86-64 kernels with wider instructions chosen at run time where the processor has them.
#pragma once

#include <win/windef.h>

// `red` and `blue` are the byte offsets (0 or 2) of red and blue within a pixel; green is 1.
// Grey is (30 R + 59 G + 11 B) / 100, truncated, exactly as the portable loop computes it.
void grey_row_24(const BYTE* source, BYTE* grey, LONG width, int red, int blue);

// Tests switch the wider kernels off to check the portable loop on its own.
void set_grey_row_kernels_enabled(bool enabled);
