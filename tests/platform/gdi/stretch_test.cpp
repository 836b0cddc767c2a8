// StretchBlt and StretchDIBits on tiny bitmaps, checked by hand: which source rows a bottom-up or
// top-down rectangle names, mirroring, scaling by 2 both ways, HALFTONE onto 1-bit targets,
// raster operations, source formats, and the calls that must fail.
#include "gdi_fixture.h"

#include <win/winerror.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An 8-bit source whose colour table maps entry v to grey v, with memory row r (as stored, the
// first row first) holding 10 * (r + 1) + c in column c, so a value names its stored row.
struct GreyRows {
  int width, height;  // height < 0: top-down
  BitmapInfo256 info;
  std::vector<uint8_t> bits;

  GreyRows(int w, int h) : width(w), height(h), info(dib_info(w, h, 8, grey_table(8))) {
    int stride = dib_stride(w, 8), rows = h < 0 ? -h : h;
    bits.assign(size_t(stride * rows), 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < w; ++c) bits[size_t(r * stride + c)] = uint8_t(10 * (r + 1) + c);
  }
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

// The target's rows as grey values (0x010101 * v), -1 for anything else.
std::vector<std::vector<int>> grey_rows(const TestDib& t, int w, int h) {
  std::vector<std::vector<int>> out(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = t.pixel(x, y);
      out[size_t(y)][size_t(x)] = p % 0x010101 == 0 ? int(p / 0x010101) : -1;
    }
  return out;
}

TEST(StretchMode, IsKeptPerContextAndBySaveDc) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(SaveDC(dc), 1);
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), HALFTONE);
  for (int bad : {0, 5, -1}) {
    SetLastError(0);
    EXPECT_EQ(SetStretchBltMode(dc, bad), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
  POINT previous{-1, -1};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
  EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &previous));
  EXPECT_EQ(previous.x, 0);  // the origin came back with the state
  EXPECT_EQ(GetStretchBltMode(reinterpret_cast<HDC>(uintptr_t(0xBAD0))), 0);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(StretchDIBits, SourceRowsMirroringAndRanges) {
  struct Case {
    const char* what;
    int source_height;  // 4: bottom-up; -4: top-down
    int x, y, w, h, xs, ys, ws, hs;
    std::vector<std::vector<int>> expected;  // 3 x 4 target, 0 untouched
  } cases[] = {
      // Bottom-up: stored row 0 is the picture's bottom; ys counts from it.
      {"bottom-up, rows 1 and 2 from the bottom", 4, 0, 0, 3, 2, 0, 1, 3, 2,
       {{30, 31, 32}, {20, 21, 22}, {0, 0, 0}, {0, 0, 0}}},
      {"bottom-up, the whole picture", 4, 0, 0, 3, 4, 0, 0, 3, 4,
       {{40, 41, 42}, {30, 31, 32}, {20, 21, 22}, {10, 11, 12}}},
      {"bottom-up, the top row, two columns", 4, 1, 3, 2, 1, 1, 3, 2, 1,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 41, 42}}},
      // Top-down: ys counts from the picture's bottom edge all the same.
      {"top-down, the two bottom rows", -4, 0, 1, 3, 2, 0, 0, 3, 2,
       {{0, 0, 0}, {30, 31, 32}, {40, 41, 42}, {0, 0, 0}}},
      {"top-down, the top row", -4, 0, 0, 3, 1, 0, 3, 3, 1,
       {{10, 11, 12}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"mirrored across by the target's width", 4, 3, 0, -3, 1, 0, 0, 3, 1,
       {{12, 11, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"mirrored across by the source's width", 4, 0, 0, 3, 1, 3, 0, -3, 1,
       {{12, 11, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"both widths negative: not mirrored", 4, 3, 0, -3, 1, 3, 0, -3, 1,
       {{10, 11, 12}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"mirrored down", 4, 0, 2, 3, -2, 0, 1, 3, 2,
       {{20, 21, 22}, {30, 31, 32}, {0, 0, 0}, {0, 0, 0}}},
      {"top-down, mirrored down by the source's height", -4, 0, 0, 3, 2, 0, 2, 3, -2,
       {{40, 41, 42}, {30, 31, 32}, {0, 0, 0}, {0, 0, 0}}},
      {"clipped to the target", 4, -1, 2, 3, 4, 0, 0, 3, 4,
       {{0, 0, 0}, {0, 0, 0}, {41, 42, 0}, {31, 32, 0}}},
  };
  for (const Case& c : cases) {
    GreyRows source(3, c.source_height);
    TestDib target(3, -4, 24);
    SetStretchBltMode(target.dc(), COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(target.dc(), c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs, source.bits.data(), source.bmi(),
                            DIB_RGB_COLORS, SRCCOPY),
              c.hs < 0 ? -c.hs : c.hs)
        << c.what;
    EXPECT_EQ(grey_rows(target, 3, 4), c.expected) << c.what;
  }
}

TEST(StretchDIBits, ColorOnColorDoublesAndHalvesByTheNearestPixel) {
  // Doubled: every source pixel becomes a 2 x 2 block.
  GreyRows small(2, -2);  // 10 11 / 20 21
  TestDib up(4, 4, 24);
  SetStretchBltMode(up.dc(), COLORONCOLOR);
  ASSERT_EQ(StretchDIBits(up.dc(), 0, 0, 4, 4, 0, 0, 2, 2, small.bits.data(), small.bmi(), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(grey_rows(up, 4, 4),
            (std::vector<std::vector<int>>{{10, 10, 11, 11}, {10, 10, 11, 11}, {20, 20, 21, 21}, {20, 20, 21, 21}}));
  // Halved: target pixel i takes source pixel floor((2i + 1) * 4 / 4) = 2i + 1, the one under
  // its centre.
  GreyRows big(4, -4);
  TestDib down(2, 2, 24);
  SetStretchBltMode(down.dc(), COLORONCOLOR);
  ASSERT_EQ(StretchDIBits(down.dc(), 0, 0, 2, 2, 0, 0, 4, 4, big.bits.data(), big.bmi(), DIB_RGB_COLORS, SRCCOPY), 4);
  EXPECT_EQ(grey_rows(down, 2, 2), (std::vector<std::vector<int>>{{21, 23}, {41, 43}}));

  // StretchBlt from a bitmap draws the same.
  TestDib source(4, -4, 8, grey_table(8));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.set_pixel(x, y, uint32_t(10 * (y + 1) + x));
  TestDib again(2, 2, 24);
  SetStretchBltMode(again.dc(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(again.dc(), 0, 0, 2, 2, source.dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(grey_rows(again, 2, 2), grey_rows(down, 2, 2));
}

TEST(StretchDIBits, HalftoneAveragesColoursAndScreensThemOntoOneBit) {
  // A flat 50 % grey, enlarged onto 1-bit targets of either colour order.
  BitmapInfo256 info = dib_info(16, 16, 24);
  std::vector<uint8_t> grey(size_t(dib_stride(16, 24) * 16), 128);
  const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0};
  for (bool white_first : {false, true}) {
    TestDib target(32, 32, 1, white_first ? std::vector<RGBQUAD>{white, black} : std::vector<RGBQUAD>{black, white});
    uint32_t white_value = white_first ? 0 : 1;
    auto whites = [&] {
      int n = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) n += target.pixel(x, y) == white_value;
      return n;
    };
    SetStretchBltMode(target.dc(), COLORONCOLOR);
    ASSERT_EQ(StretchDIBits(target.dc(), 0, 0, 32, 32, 0, 0, 16, 16, grey.data(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              16);
    EXPECT_EQ(whites(), 32 * 32);  // 128 is nearer white than black
    SetStretchBltMode(target.dc(), HALFTONE);
    ASSERT_EQ(StretchDIBits(target.dc(), 0, 0, 32, 32, 0, 0, 16, 16, grey.data(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              16);
    // The 16 x 16 screen shows level v light on (256 v + 127) div 255 of its entries: 129 for
    // 128, in each of the four repeats.
    EXPECT_EQ(whites(), 4 * 129) << white_first;
    // The brush origin moves the screen with it.
    std::vector<uint32_t> before;
    for (int x = 0; x < 32; ++x) before.push_back(target.pixel(x, 5));
    SetBrushOrgEx(target.dc(), 1, 0, nullptr);
    StretchDIBits(target.dc(), 0, 0, 32, 32, 0, 0, 16, 16, grey.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
    for (int x = 0; x + 1 < 32; ++x) EXPECT_EQ(target.pixel(x + 1, 5), before[size_t(x)]) << x;
  }

  // Halved in HALFTONE: blocks of one colour keep it exactly; black beside white averages.
  TestDib source(4, -2, 24);
  const uint32_t colours[2] = {0x204080, 0xC0A060};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source.set_pixel(x, y, colours[x / 2]);
  TestDib target(2, 1, 24);
  SetStretchBltMode(target.dc(), HALFTONE);
  ASSERT_TRUE(StretchBlt(target.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(target.pixel(0, 0), colours[0]);
  EXPECT_EQ(target.pixel(1, 0), colours[1]);
  source.set_pixel(0, 0, 0), source.set_pixel(1, 0, 0xFFFFFF), source.set_pixel(0, 1, 0), source.set_pixel(1, 1, 0xFFFFFF);
  ASSERT_TRUE(StretchBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 2, 2, SRCCOPY));
  uint32_t mid = target.pixel(0, 0);
  EXPECT_TRUE(mid == 0x7F7F7F || mid == 0x808080) << std::hex << mid;
}

TEST(StretchBlt, AppliesAnyRasterOperationToTheStretchedSource) {
  TestDib source(2, -1, 24);
  source.set_pixel(0, 0, 0xFF00FF);
  source.set_pixel(1, 0, 0x00FFFF);
  TestDib target(4, -2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) target.set_pixel(x, y, 0x0F0F0F);
  ASSERT_TRUE(StretchBlt(target.dc(), 0, 0, 4, 2, source.dc(), 0, 0, 2, 1, SRCINVERT));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), (x < 2 ? 0xFF00FFu : 0x00FFFFu) ^ 0x0F0F0Fu) << x << y;
  // An operation without a source needs no source context: the brush is inverted in.
  HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
  HGDIOBJ previous = SelectObject(target.dc(), brush);
  ASSERT_TRUE(StretchBlt(target.dc(), 3, 0, -2, 1, nullptr, 0, 0, 7, 7, PATINVERT));
  EXPECT_EQ(target.pixel(1, 0), (0xFF00FFu ^ 0x0F0F0Fu) ^ 0x102030u);
  EXPECT_EQ(target.pixel(2, 0), (0x00FFFFu ^ 0x0F0F0Fu) ^ 0x102030u);
  EXPECT_EQ(target.pixel(3, 0), 0x00FFFFu ^ 0x0F0F0Fu);
  SelectObject(target.dc(), previous);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(StretchDIBits, ReadsEverySourceFormatAsColours) {
  const RGBQUAD table[4] = {{0x10, 0x20, 0x30, 0}, {0xF0, 0xE0, 0xD0, 0}, {0, 0, 0xFF, 0}, {0xFF, 0, 0, 0}};
  auto colour = [&](int i) { return uint32_t(table[i].rgbRed) << 16 | uint32_t(table[i].rgbGreen) << 8 | table[i].rgbBlue; };
  struct Case {
    int bpp;
    std::vector<uint8_t> row;  // four pixels, padded
    std::vector<int> entries;  // the table entries they show
  } cases[] = {
      {1, {0x60, 0, 0, 0}, {0, 1, 1, 0}},
      {4, {0x01, 0x23, 0, 0}, {0, 1, 2, 3}},
      {8, {3, 2, 1, 0}, {3, 2, 1, 0}},
      {24, {0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0, 0, 0, 0xFF, 0xFF, 0, 0}, {0, 1, 2, 3}},
      {32, {0x10, 0x20, 0x30, 0x99, 0xF0, 0xE0, 0xD0, 0x99, 0, 0, 0xFF, 0x99, 0xFF, 0, 0, 0x99}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    size_t entries = c.bpp == 1 ? 2 : c.bpp <= 8 ? 4 : 0;
    BitmapInfo256 info = dib_info(4, 1, c.bpp, std::vector<RGBQUAD>(table, table + entries));
    TestDib target(4, 1, 24);
    ASSERT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 1, 0, 0, 4, 1, c.row.data(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              1)
        << c.bpp;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, 0), colour(c.entries[size_t(x)])) << c.bpp << " " << x;
  }
  // Onto an indexed target, colours take the nearest entry of its table.
  BitmapInfo256 info = dib_info(4, 1, 24);
  TestDib indexed(4, 1, 4, std::vector<RGBQUAD>(table, table + 4));
  ASSERT_EQ(StretchDIBits(indexed.dc(), 0, 0, 4, 1, 0, 0, 4, 1, cases[3].row.data(), reinterpret_cast<BITMAPINFO*>(&info),
                          DIB_RGB_COLORS, SRCCOPY),
            1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(indexed.pixel(x, 0), uint32_t(x));
}

// 16-bit rows (5-5-5 without masks) and bit-field rows of 16 and 32 bits, the masks behind a
// 40-byte header: each channel widened to eight bits, rounded to the nearest level. Only the
// rows of the source rectangle are read, counted from the bottom as for every bitmap.
TEST(StretchDIBits, ReadsSixteenBitAndBitFieldRows) {
  auto info_with = [](int bpp, DWORD compression, std::vector<uint32_t> masks, int height) {
    BitmapInfo256 info = dib_info(4, height, bpp);
    info.header.biCompression = compression;
    if (!masks.empty()) std::memcpy(info.colours, masks.data(), 4 * masks.size());
    return info;
  };
  struct Case {
    const char* name;
    BitmapInfo256 info;
    std::vector<uint32_t> pixels;  // four, as stored
    std::vector<uint32_t> colours;
  } cases[] = {
      {"5-5-5", info_with(16, BI_RGB, {}, 1), {0x7C00, 0x03E0, 0x801F, 0x4210}, {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}},
      {"5-6-5 fields", info_with(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 1), {0xF800, 0x0400, 0x001F, 0x0841},
       {0xFF0000, 0x008200, 0x0000FF, 0x080808}},
      {"32-bit fields", info_with(32, BI_BITFIELDS, {0xFF000000, 0x00000FF0, 0x00FF0000}, 1),
       {0xFF000000, 0x00000FF0, 0x00FF0000, 0x80012340}, {0xFF0000, 0x00FF00, 0x0000FF, 0x803401}},
      {"32-bit usual fields", info_with(32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 1),
       {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456}, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int bytes = c.info.header.biBitCount / 8;
    std::vector<uint8_t> row(size_t(dib_stride(4, c.info.header.biBitCount)), 0);
    for (size_t x = 0; x < 4; ++x)
      for (int b = 0; b < bytes; ++b) row[x * size_t(bytes) + size_t(b)] = uint8_t(c.pixels[x] >> (8 * b));
    TestDib target(4, 1, 24);
    ASSERT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 1, 0, 0, 4, 1, row.data(), reinterpret_cast<const BITMAPINFO*>(&c.info),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, 0), c.colours[size_t(x)]) << x;
  }

  // Four bottom-up rows of 5-5-5 greys 1, 2, 3, 4 (stored first to last); rows 1 and 2 from the
  // bottom land top-down as greys 3 and 2.
  BitmapInfo256 tall = info_with(16, BI_RGB, {}, 4);
  std::vector<uint8_t> rows(size_t(dib_stride(4, 16)) * 4);
  for (size_t r = 0; r < 4; ++r)
    for (size_t x = 0; x < 4; ++x) {
      const uint16_t v = uint16_t((r + 1) * 0x0421);
      rows[r * 8 + 2 * x] = uint8_t(v), rows[r * 8 + 2 * x + 1] = uint8_t(v >> 8);
    }
  TestDib target(4, 2, 24);
  ASSERT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 2, 0, 1, 4, 2, rows.data(), reinterpret_cast<const BITMAPINFO*>(&tall),
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(target.pixel(0, 0), 0x010101u * ((3 * 510 + 31) / 62));
  EXPECT_EQ(target.pixel(3, 1), 0x010101u * ((2 * 510 + 31) / 62));

  // Masks that overlap, that are not one run of bits, or that reach past the pixel's bits.
  for (const std::vector<uint32_t>& masks : std::vector<std::vector<uint32_t>>{
           {0xF800, 0x0FE0, 0x001F}, {0xF800, 0x07E0, 0x0015}, {0x1F800, 0x07E0, 0x001F}}) {
    BitmapInfo256 bad = info_with(16, BI_BITFIELDS, masks, 1);
    std::vector<uint8_t> row(8, 0xFF);
    EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 1, 0, 0, 4, 1, row.data(), reinterpret_cast<const BITMAPINFO*>(&bad),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
  }
}

TEST(StretchDIBits, BadArgumentsFailAndDrawNothing) {
  GreyRows source(3, 4);
  TestDib target(3, 4, 24);
  auto call = [&](const BITMAPINFO* bmi, const void* bits, UINT usage, int xs, int ys, int ws, int hs, int w = 3,
                  int h = 4) {
    return StretchDIBits(target.dc(), 0, 0, w, h, xs, ys, ws, hs, bits, bmi, usage, SRCCOPY);
  };
  auto with = [&](auto change) {
    BitmapInfo256 info = source.info;
    change(info.header);
    return info;
  };
  BitmapInfo256 bitfields = with([](BITMAPINFOHEADER& h) { h.biCompression = 3; });  // on 8-bit rows
  BitmapInfo256 run_length = with([](BITMAPINFOHEADER& h) { h.biCompression = 1; });
  BitmapInfo256 planes = with([](BITMAPINFOHEADER& h) { h.biPlanes = 2; });
  BitmapInfo256 no_height = with([](BITMAPINFOHEADER& h) { h.biHeight = 0; });
  auto bmi = [](const BitmapInfo256& i) { return reinterpret_cast<const BITMAPINFO*>(&i); };
  const uint8_t* bits = source.bits.data();
  EXPECT_EQ(call(source.bmi(), bits, 1 /* DIB_PAL_COLORS */, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(source.bmi(), nullptr, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(nullptr, bits, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(bmi(bitfields), bits, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(bmi(run_length), bits, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(bmi(planes), bits, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(bmi(no_height), bits, DIB_RGB_COLORS, 0, 0, 3, 4), 0);
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 0, 3, 3, 2), 0);   // past the top
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 0, -1, 3, 2), 0);  // below the bottom
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 1, 0, 3, 4), 0);   // past the right
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 0, 0, 0, 4), 0);
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 0, 0, 3, 4, 0, 4), 0);
  EXPECT_EQ(call(source.bmi(), bits, DIB_RGB_COLORS, 0, 0, 3, INT32_MIN), 0);
  EXPECT_EQ(StretchDIBits(reinterpret_cast<HDC>(uintptr_t(0xBAD0)), 0, 0, 3, 4, 0, 0, 3, 4, bits, source.bmi(),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(grey_rows(target, 3, 4), std::vector<std::vector<int>>(4, std::vector<int>(3, 0)));
  EXPECT_FALSE(StretchBlt(target.dc(), 0, 0, 3, 4, nullptr, 0, 0, 3, 4, SRCCOPY));  // no source context
}

}  // namespace
