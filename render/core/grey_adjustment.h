// The driver's contrast and brightness applied to a grey level.
#pragma once

#include <win/windef.h>

// Contrast first (when non-zero), then brightness (when non-zero). Each is a piecewise linear
// curve over the two halves (contrast) or three thirds (brightness) of the grey range that keeps
// 0 and 255 (and, for contrast, 127 and 128) where they are.
BYTE AdjustGrey(BYTE value, LONG contrast, LONG brightness);

// The 256 results of AdjustGrey for one pair of settings.
struct GreyCurve {
  BYTE level[256];
};
GreyCurve make_grey_curve(LONG contrast, LONG brightness);
