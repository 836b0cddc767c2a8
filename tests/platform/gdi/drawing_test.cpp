// FillRect and BitBlt pixels on small bitmaps, against expectations worked out by hand and a
// per-bit model of the raster operations.
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The ROP3 truth table: bit (p << 2 | s << 1 | d) of the code is the result.
uint8_t rop3_model(uint8_t rop3, uint8_t p, uint8_t s, uint8_t d) {
  uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int index = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
    out = uint8_t(out | ((rop3 >> index) & 1) << bit);
  }
  return out;
}

std::string rows(const TestDib& dib, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out += char('0' + dib.pixel(x, y));
    out += '\n';
  }
  return out;
}

TEST(FillRect, FillsLeftAndTopEdgesOnlyAndClipsToTheBitmap) {
  TestDib dib(6, 4, 4, grey_table(4));  // bottom-up
  HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x11, 0x11));  // grey entry 1
  RECT inside{1, 1, 3, 3}, across{4, -5, 9, 1}, inverted{3, 3, 1, 1}, empty{2, 0, 2, 4};
  ASSERT_NE(FillRect(dib.dc(), &inside, brush), 0);
  ASSERT_NE(FillRect(dib.dc(), &across, brush), 0);
  ASSERT_NE(FillRect(dib.dc(), &inverted, brush), 0);
  ASSERT_NE(FillRect(dib.dc(), &empty, brush), 0);
  EXPECT_EQ(rows(dib, 6, 4),
            "000011\n"
            "011000\n"
            "011000\n"
            "000000\n");
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(BitBlt, CopiesBetweenBitmapsClippedToBoth) {
  TestDib source(3, -2, 24);  // top-down
  TestDib target(4, 3, 32);   // bottom-up
  uint32_t v = 0x010203;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source.set_pixel(x, y, v * uint32_t(1 + x + 3 * y));
  // Placed at (2, 1): the third column and the rows below the source fall outside.
  ASSERT_TRUE(BitBlt(target.dc(), 2, 1, 3, 5, source.dc(), 0, 0, SRCCOPY));
  const uint32_t expected[3][4] = {
      {0, 0, 0, 0},
      {0, 0, v * 1, v * 2},
      {0, 0, v * 4, v * 5},
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), expected[y][x]) << x << "," << y;

  // A source origin before the bitmap moves the target origin along with it.
  TestDib again(4, 3, 32);
  ASSERT_TRUE(BitBlt(again.dc(), 0, 0, 3, 2, source.dc(), -1, 1, SRCCOPY));
  EXPECT_EQ(again.pixel(0, 0), 0u);
  EXPECT_EQ(again.pixel(1, 0), v * 4);
  EXPECT_EQ(again.pixel(2, 0), v * 5);
  EXPECT_EQ(again.pixel(1, 1), 0u);
  EXPECT_TRUE(BitBlt(again.dc(), 0, 0, 0, 2, source.dc(), 0, 0, SRCCOPY));  // nothing to do
}

TEST(BitBlt, IndexedSourcesTranslateThroughTheirColourTables) {
  TestDib mono(8, 1, 1, {{0, 0, 0xFF, 0}, {0xFF, 0, 0, 0}});  // 0 red, 1 blue
  mono.bits()[0] = 0xA5;                                       // 1010 0101
  TestDib colour(8, 1, 24);
  ASSERT_TRUE(BitBlt(colour.dc(), 0, 0, 8, 1, mono.dc(), 0, 0, SRCCOPY));
  const uint32_t red = 0xFF0000, blue = 0x0000FF;
  const uint32_t expected[8] = {blue, red, blue, red, red, blue, red, blue};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colour.pixel(x, 0), expected[x]) << x;

  // A 24-bit source has no table to reach an indexed target by.
  EXPECT_FALSE(BitBlt(mono.dc(), 0, 0, 8, 1, colour.dc(), 0, 0, SRCCOPY));
}

// Every common ROP3 on an 8-bit grey bitmap, where pixel values pass through unchanged, against
// the truth-table model: source, target and brush values chosen so all bit combinations occur.
TEST(BitBlt, CommonRasterOperationsMatchTheTruthTable) {
  struct {
    const char* name;
    DWORD rop;
  } rops[] = {
      {"SRCCOPY", SRCCOPY},     {"SRCPAINT", SRCPAINT},   {"SRCAND", SRCAND},
      {"SRCINVERT", SRCINVERT}, {"SRCERASE", SRCERASE},   {"NOTSRCCOPY", NOTSRCCOPY},
      {"NOTSRCERASE", NOTSRCERASE}, {"MERGECOPY", MERGECOPY}, {"MERGEPAINT", MERGEPAINT},
      {"PATCOPY", PATCOPY},     {"PATPAINT", PATPAINT},   {"PATINVERT", PATINVERT},
      {"DSTINVERT", DSTINVERT}, {"BLACKNESS", BLACKNESS}, {"WHITENESS", WHITENESS},
  };
  const uint8_t pattern = 0x5C;  // grey entry 0x5C is RGB(0x5C, 0x5C, 0x5C)
  const uint8_t sources[4] = {0x00, 0xFF, 0x33, 0xC6};
  const uint8_t targets[4] = {0xF0, 0x0F, 0x69, 0x00};
  for (const auto& r : rops) {
    SCOPED_TRACE(r.name);
    TestDib source(4, 1, 8, grey_table(8));
    TestDib target(4, 1, 8, grey_table(8));
    for (int x = 0; x < 4; ++x) source.set_pixel(x, 0, sources[x]), target.set_pixel(x, 0, targets[x]);
    HBRUSH brush = CreateSolidBrush(RGB(pattern, pattern, pattern));
    HGDIOBJ previous = SelectObject(target.dc(), brush);
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 4, 1, source.dc(), 0, 0, r.rop));
    uint8_t rop3 = uint8_t(r.rop >> 16);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.pixel(x, 0), rop3_model(rop3, pattern, sources[x], targets[x])) << x;
    SelectObject(target.dc(), previous);
    EXPECT_TRUE(DeleteObject(brush));
  }
}

TEST(BitBlt, OperationsWithoutASourceNeedNoSourceContext) {
  TestDib target(2, 1, 8, grey_table(8));
  target.set_pixel(0, 0, 0x0F);
  EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(target.pixel(0, 0), 0xF0u);
  EXPECT_EQ(target.pixel(1, 0), 0u);
  EXPECT_FALSE(BitBlt(target.dc(), 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

}  // namespace
