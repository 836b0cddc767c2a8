// The curves are defined for contrast in [-85, 85] and brightness in [-84, 84]; outside, their
// denominators reach zero and the middle pieces leave the byte range. Settings beyond those
// ranges are held at the nearest end, so an extreme setting gives the strongest curve instead
// of a division by zero or wrapped levels.
#include "grey_adjustment.h"

#include <algorithm>

namespace {

constexpr int kContrastLimit = 85;
constexpr int kBrightnessLimit = 84;

// e is half the contrast. Each half of the range is cut at 42 +- e and 84 +- e: the outer
// pieces are scaled, the middle one shifted by 2e away from the centre.
int apply_contrast(int v, int e) {
  if (v >= 128) {
    const int f = v - 128;
    if (f < 42 - e) return 128 + f * (42 + e) / (42 - e);
    if (f < 84 - e) return v + 2 * e;
    return 213 + e + (f - 84 + e) * (42 - e) / (43 + e);
  }
  if (v < 42 + e) return v * (42 - e) / (42 + e);
  if (v < 84 + e) return v - 2 * e;
  return 85 - e + (v - 84 - e) * (42 + e) / (43 - e);
}

// The range is cut at 85 - k and 170 - k: the outer thirds are scaled, the middle one lifted
// by 2k.
int apply_brightness(int v, int k) {
  if (v < 85 - k) return v * (85 + k) / (85 - k);
  if (v < 170 - k) return v + 2 * k;
  return 170 + k + (v - 170 + k) * (85 - k) / (85 + k);
}

}  // namespace

BYTE AdjustGrey(BYTE value, LONG contrast, LONG brightness) {
  int v = value;
  if (contrast != 0) {
    const int c = std::clamp<LONG>(contrast, -kContrastLimit, kContrastLimit);
    v = apply_contrast(v, c / 2) & 0xFF;
  }
  if (brightness != 0) {
    const int k = std::clamp<LONG>(brightness, -kBrightnessLimit, kBrightnessLimit);
    v = apply_brightness(v, k) & 0xFF;
  }
  return BYTE(v);
}

GreyCurve make_grey_curve(LONG contrast, LONG brightness) {
  GreyCurve curve;
  for (int v = 0; v < 256; ++v) curve.level[v] = AdjustGrey(BYTE(v), contrast, brightness);
  return curve;
}
