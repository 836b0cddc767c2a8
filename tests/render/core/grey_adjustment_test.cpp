// AdjustGrey: the worked examples, the shape of the curves over their whole ranges, and
// settings beyond those ranges.
#include <gtest/gtest.h>

#include "core/grey_adjustment.h"

namespace {

struct Example {
  int in, out;
};

TEST(AdjustGrey, WorkedExamples) {
  const Example contrast20[] = {{0, 0},     {30, 18},   {60, 40},   {100, 84},  {127, 127},
                                {128, 128}, {200, 220}, {250, 251}, {255, 255}};
  for (const auto& e : contrast20) EXPECT_EQ(AdjustGrey(BYTE(e.in), 20, 0), e.out) << "contrast 20, grey " << e.in;
  const Example brightness20[] = {{0, 0}, {100, 140}, {200, 220}, {255, 255}};
  for (const auto& e : brightness20)
    EXPECT_EQ(AdjustGrey(BYTE(e.in), 0, 20), e.out) << "brightness 20, grey " << e.in;
  // Both: contrast first, then brightness on its result.
  EXPECT_EQ(AdjustGrey(60, 20, 20), AdjustGrey(AdjustGrey(60, 20, 0), 0, 20));
  for (int v = 0; v < 256; ++v) ASSERT_EQ(AdjustGrey(BYTE(v), 0, 0), v);
}

// Every setting in range orders the greys as before. Up to contrast 83 in size each half keeps
// its end points (0, 127, 128 and 255); at 84 and 85 (e = 42) the first piece of a half is
// empty, and the curve flattens toward the middle (negative) or toward two levels (positive).
TEST(AdjustGrey, CurvesInRangeAreMonotonicWithFixedEnds) {
  for (int c = -85; c <= 85; ++c) {
    const bool ends_kept = c >= -83 && c <= 83;
    for (int b = -84; b <= 84; ++b) {
      const GreyCurve curve = make_grey_curve(c, b);
      if (ends_kept) {
        ASSERT_EQ(curve.level[0], 0) << c << " " << b;
        ASSERT_EQ(curve.level[255], 255) << c << " " << b;
      }
      for (int v = 1; v < 256; ++v) ASSERT_LE(curve.level[v - 1], curve.level[v]) << c << " " << b << " at " << v;
    }
    if (ends_kept) {
      ASSERT_EQ(AdjustGrey(127, c, 0), 127) << c;
      ASSERT_EQ(AdjustGrey(128, c, 0), 128) << c;
    }
  }
  EXPECT_EQ(AdjustGrey(0, -85, 0), 84);
  EXPECT_EQ(AdjustGrey(128, 85, 0), 212);
  for (int b = -84; b <= 84; ++b) {
    ASSERT_EQ(AdjustGrey(0, 0, b), 0) << b;
    ASSERT_EQ(AdjustGrey(255, 0, b), 255) << b;
  }
}

// Beyond the ranges the curves would divide by zero or wrap; settings are held at the ends.
TEST(AdjustGrey, SettingsBeyondTheRangesAreHeldAtTheEnds) {
  const struct {
    int contrast, brightness, held_contrast, held_brightness;
  } cases[] = {{86, 0, 85, 0},       {200, 0, 85, 0},         {-32768, 0, -85, 0},     {0, 85, 0, 84},
               {0, 300, 0, 84},       {0, -85, 0, -84},        {0, -32768, 0, -84},     {32767, 32767, 85, 84}};
  for (const auto& c : cases)
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(AdjustGrey(BYTE(v), c.contrast, c.brightness), AdjustGrey(BYTE(v), c.held_contrast, c.held_brightness))
          << "contrast " << c.contrast << " brightness " << c.brightness << " grey " << v;
  // The strongest contrast still orders the greys.
  const GreyCurve strongest = make_grey_curve(200, 0);
  for (int v = 1; v < 256; ++v) ASSERT_LE(strongest.level[v - 1], strongest.level[v]) << v;
}

}  // namespace
