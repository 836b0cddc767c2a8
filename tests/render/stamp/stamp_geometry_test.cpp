// The watermark's start-offset rotation and the stamps' font heights.
#include <gtest/gtest.h>

#include "stamp/stamp_geometry.h"

namespace {

struct RotationCase {
  int degrees;
  LONG x, y;
  LONG rx, ry;
};

// Counter-clockwise with y down: at 90 degrees (-cx/2, -cy/2) becomes (-cy/2, cx/2).
TEST(RotateOffset, TurnsCounterClockwiseWithTheTable) {
  const RotationCase cases[] = {
      {0, -200, -50, -200, -50},
      {90, -200, -50, -50, 200},
      {180, -200, -50, 200, 50},
      {270, -200, -50, 50, -200},
      // 37 degrees lies between the entries for 35 and 40: cos 0.79791, sin 0.60126.
      {37, 100000, 0, 79790, -60126},
      {37, 0, 100000, 60126, 79790},
      // 89 degrees: the sine runs toward the table's 1 at 90 (0.999239), the cosine to 0.
      {89, 0, 100000, 99923, 1743},
      // 357 degrees: toward the values at 360 (cos 0.997717, sin -0.052294).
      {357, 100000, 0, 99771, 5229},
      // 60 degrees uses the table's 0.500001.
      {60, 1000000, 0, 500001, -866026},
  };
  for (const RotationCase& c : cases) {
    LONG x = c.x, y = c.y;
    RotateOffset(x, y, c.degrees);
    EXPECT_EQ(x, c.rx) << c.degrees;
    EXPECT_EQ(y, c.ry) << c.degrees;
  }
}

TEST(RotateOffset, EscapementInWholeDegreesWithinOneTurn) {
  EXPECT_EQ(escapement_degrees(0), 0);
  EXPECT_EQ(escapement_degrees(375), 37);
  EXPECT_EQ(escapement_degrees(3605), 0);  // one full turn and half a degree
  EXPECT_EQ(escapement_degrees(-900), 270);
  EXPECT_EQ(escapement_degrees(-5), 0);
  EXPECT_EQ(escapement_degrees(-3600), 0);
  EXPECT_EQ(escapement_degrees(-375), 323);
  EXPECT_EQ(escapement_degrees(LONG(0x80000000)), 360 - (214748364 % 360));
}

TEST(StampFontHeights, PointsToDevicePixels) {
  EXPECT_EQ(watermark_font_height(36, 600), -300);
  EXPECT_EQ(watermark_font_height(36, 300), -150);
  EXPECT_EQ(watermark_font_height(10, 300), -41);  // 3000 / 72 = 41.67, truncated
  EXPECT_EQ(date_line_font_height(9, 600), 75);
  EXPECT_EQ(date_line_font_height(10, 300), 41);
  EXPECT_EQ(date_line_font_height(-10, 300), -41);
}

}  // namespace
