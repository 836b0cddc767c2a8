#include "stamp/stamp_geometry.h"

#include <cstdint>

namespace {

// cos 0, 5, 10, ... 90 degrees, as the module has always had them.
constexpr double kCosineTable[19] = {1.0,      0.996195, 0.984808, 0.965926, 0.939693,
                                    0.906308, 0.866026, 0.819152, 0.766045, 0.707107,
                                    0.642788, 0.573577, 0.500001, 0.422619, 0.342021,
                                    0.25882,  0.173649, 0.087157, 0.0};

// The table at a multiple of 5 degrees from 0 to 90.
double cosine_at(int degrees) { return kCosineTable[degrees / 5]; }

// Cosine and sine at a multiple of 5 degrees from 0 to 360, through the quadrant symmetries.
void cos_sin_at(int a, double& c, double& s) {
  if (a < 90) {
    c = cosine_at(a);
    s = cosine_at(90 - a);
  } else if (a < 180) {
    c = -cosine_at(180 - a);
    s = cosine_at(a - 90);
  } else if (a < 270) {
    c = -cosine_at(a - 180);
    s = -cosine_at(270 - a);
  } else if (a < 360) {
    c = cosine_at(360 - a);
    s = -cosine_at(a - 270);
  } else {
    c = cosine_at(0);
    s = cosine_at(90);
  }
}

}  // namespace

int escapement_degrees(LONG escapement) {
  const int degrees = int((escapement / 10) % 360);
  return degrees < 0 ? degrees + 360 : degrees;
}

LONG watermark_font_height(LONG points, LONG resolution) {
  return LONG(int64_t(resolution) * points / -72);
}

LONG date_line_font_height(LONG points, LONG resolution) {
  return LONG(int64_t(resolution) * points / 72);
}

void RotateOffset(LONG& x, LONG& y, int degrees) {
  const int a = ((degrees % 360) + 360) % 360;
  const int q = a / 5, r = a % 5;
  double c, s;
  cos_sin_at(5 * q, c, s);
  if (r != 0) {
    // Toward the next multiple of 5: from 85 degrees the sine runs to the table's 1 at 90,
    // from 355 both run to their values at 360.
    double c1, s1;
    cos_sin_at(5 * q + 5, c1, s1);
    c = c - (c - c1) * r / 5;
    s = s - (s - s1) * r / 5;
  }
  const double px = double(x), py = double(y);
  x = LONG(px * c + py * s);
  y = LONG(py * c - px * s);
}
