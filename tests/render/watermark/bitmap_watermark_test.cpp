// The bitmap watermark on 1, 8 and 24-bit bands: the merge modes with hand-checked pixels,
// lightening, transparency, the marker with a separate output, the screen on 1-bit bands, the
// refusals, and every picture of the test corpus.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <win/gdiplus.h>

#include "core/dither_library.h"
#include "platform/testing/faults.h"
#include "platform/host/host.h"
#include "render_test_support.h"
#include "transfer_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace gp = Gdiplus;

struct Rgb {
  uint8_t r, g, b;
};

// A 24-bit bottom-up Windows bitmap of `w` x `h` pixels at `ppm` pixels per metre.
void write_bmp(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& pixel, int ppm = 0) {
  const int stride = (3 * w + 3) / 4 * 4;
  std::vector<uint8_t> f(54 + size_t(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  f[26] = 1, f[28] = 24;
  put32(38, uint32_t(ppm));
  put32(42, uint32_t(ppm));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixel(x, y);
      uint8_t* p = &f[54 + size_t(h - 1 - y) * stride + 3 * size_t(x)];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class BitmapWatermark : public transfer_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    gp::GdiplusStartupInput input;
    gp::GdiplusStartup(&token_, &input, nullptr);
    dir_ = fs::temp_directory_path() / ("watermark-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // 72 dots per inch (no resolution in the file) at 720 dpi: 10 device pixels a picture pixel.
    ctx_.info.resolution = 720;
  }
  void TearDown() override {
    release_watermark_picture(&ctx_);
    fs::remove_all(dir_);
    gp::GdiplusShutdown(token_);
    TransferTest::TearDown();
  }
  std::string solid(const char* name, Rgb c, int w = 4, int h = 2) {
    const std::string path = (dir_ / name).string();
    write_bmp(path, w, h, [&](int, int) { return c; });
    return path;
  }
  BOOL stamp(const host::Bitmap& band, const std::string& path, BYTE merge, POINTL centre, USHORT scale = 100,
             BYTE lightening = 0, const host::Bitmap* output = nullptr, LONG page_w = 1000, LONG page_h = 1000) {
    const std::u16string p = wide(path);
    return KoRipDrawDIBWaterMarkBmp(&ctx_, band.handle(), output ? output->handle() : nullptr, page_w, page_h,
                                    reinterpret_cast<LPCWSTR>(p.c_str()), scale, lightening, merge, centre);
  }
  static void fill_rgb(const host::Bitmap& b, Rgb c) {
    const SIZEL s = b.surface()->sizlBitmap;
    for (LONG y = 0; y < s.cy; ++y)
      for (LONG x = 0; x < s.cx; ++x) {
        uint8_t* p = b.row(y) + 3 * x;
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
  }
  static void fill_rgb_row(const host::Bitmap& b, LONG y, Rgb c) {
    for (LONG x = 0; x < b.surface()->sizlBitmap.cx; ++x) {
      uint8_t* p = b.row(y) + 3 * x;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  static Rgb at(const host::Bitmap& b, LONG x, LONG y) {
    const uint8_t* p = b.row(y) + 3 * x;
    return Rgb{p[0], p[1], p[2]};
  }
  ULONG_PTR token_ = 0;
  fs::path dir_;
};

#define EXPECT_RGB(pixel, R, G, B)                                                              \
  do {                                                                                          \
    const Rgb got_ = (pixel);                                                                   \
    EXPECT_TRUE(got_.r == (R) && got_.g == (G) && got_.b == (B))                                \
        << #pixel << " is (" << int(got_.r) << ", " << int(got_.g) << ", " << int(got_.b) << ")"; \
  } while (0)

// The picture (4 x 2 at 72 dpi, 10 device pixels a pixel) centred on (50, 30): it covers
// (30, 20)-(70, 40) of the band.
TEST_F(BitmapWatermark, BlendOnColourAndGreyBands) {
  host::Bitmap band(100, 60, BMF_24BPP);
  fill_rgb(band, Rgb{200, 100, 50});
  ASSERT_TRUE(stamp(band, solid("blue.bmp", Rgb{0, 0, 255}), 1, POINTL{50, 30}));
  EXPECT_RGB(at(band, 30, 20), 99, 49, 154);
  EXPECT_RGB(at(band, 69, 39), 99, 49, 154);
  EXPECT_RGB(at(band, 29, 20), 200, 100, 50);
  EXPECT_RGB(at(band, 70, 39), 200, 100, 50);
  EXPECT_RGB(at(band, 50, 40), 200, 100, 50);

  fill_rgb(band, Rgb{255, 255, 255});
  ASSERT_TRUE(stamp(band, solid("black.bmp", Rgb{0, 0, 0}), 1, POINTL{50, 30}));
  EXPECT_RGB(at(band, 50, 30), 126, 126, 126);
  fill_rgb(band, Rgb{0, 0, 0});
  ASSERT_TRUE(stamp(band, solid("white.bmp", Rgb{255, 255, 255}), 1, POINTL{50, 30}));
  EXPECT_RGB(at(band, 50, 30), 129, 129, 129);

  // 8 bits: pure red has the grey 76; 255 under it becomes 164.
  host::Bitmap grey(100, 60, BMF_8BPP);
  transfer_test::fill_bytes(grey, 255);
  ASSERT_TRUE(stamp(grey, solid("red.bmp", Rgb{255, 0, 0}), 1, POINTL{50, 30}));
  EXPECT_EQ(grey.row(30)[50], 164);
  EXPECT_EQ(grey.row(30)[10], 255);

  // Lightening 20 adds 51 to every colour byte: black becomes 51, then blends over white.
  fill_rgb(band, Rgb{255, 255, 255});
  ASSERT_TRUE(stamp(band, solid("black2.bmp", Rgb{0, 0, 0}), 1, POINTL{50, 30}, 100, 20));
  const uint8_t lifted = uint8_t(51 + (255 - 51) * 127 / 256);
  EXPECT_RGB(at(band, 50, 30), lifted, lifted, lifted);
}

TEST_F(BitmapWatermark, UnderlayTakesOnlyPureWhite) {
  host::Bitmap band(100, 60, BMF_24BPP);
  fill_rgb(band, Rgb{255, 255, 255});
  band.row(25)[3 * 40] = 254;  // (254, 255, 255) at (40, 25)
  for (LONG y = 0; y < 60; ++y) band.row(y)[3 * 60 + 1] = 0;  // a printed column at x = 60
  ASSERT_TRUE(stamp(band, solid("green.bmp", Rgb{0, 160, 0}), 2, POINTL{50, 30}));
  EXPECT_RGB(at(band, 35, 25), 0, 160, 0);
  EXPECT_RGB(at(band, 40, 25), 254, 255, 255);
  EXPECT_RGB(at(band, 60, 25), 255, 0, 255);
  EXPECT_RGB(at(band, 10, 25), 255, 255, 255);
  // Merge modes past 2 draw nothing on colour bands.
  host::Bitmap other(100, 60, BMF_24BPP);
  fill_rgb(other, Rgb{255, 255, 255});
  EXPECT_TRUE(stamp(other, solid("green2.bmp", Rgb{0, 160, 0}), 3, POINTL{50, 30}));
  EXPECT_RGB(at(other, 50, 30), 255, 255, 255);
}

// Overlay draws the picture over the band with its own transparency; with liftImageBlack the
// pure black pixels the picture draws become (1, 1, 1), and every other band pixel, black or
// not, inside the watermark's rectangle or outside it, stays as it was.
TEST_F(BitmapWatermark, OverlayHonoursTransparencyAndLiftsOnlyTheBlackItDraws) {
  const std::string png = TEST_DATA_DIR "/imaging/png/basn6a08.png";  // 32 x 32, alpha 0 to 255
  // Read the picture's own pixels to know where it is opaque and where transparent.
  gp::GpBitmap* image = nullptr;
  const std::u16string p = wide(png);
  ASSERT_EQ(gp::DllExports::GdipCreateBitmapFromFile(reinterpret_cast<const WCHAR*>(p.c_str()), &image), gp::Ok);
  gp::BitmapData data{};
  const gp::Rect whole{0, 0, 32, 32};
  ASSERT_EQ(gp::DllExports::GdipBitmapLockBits(image, &whole, gp::ImageLockModeRead, PixelFormat32bppARGB, &data), gp::Ok);
  std::vector<uint8_t> argb(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) std::memcpy(&argb[size_t(y) * 128], static_cast<uint8_t*>(data.Scan0) + y * data.Stride, 128);
  gp::DllExports::GdipBitmapUnlockBits(image, &data);
  gp::DllExports::GdipDisposeImage(image);

  ctx_.info.resolution = 72;  // one device pixel a picture pixel: an exact copy
  for (const bool lift : {false, true}) {
    SCOPED_TRACE(lift ? "black lifted" : "black kept");
    ctx_.info.liftImageBlack = lift ? 1 : 0;
    host::Bitmap band(100, 100, BMF_24BPP);
    fill_rgb(band, Rgb{0, 0, 0});
    for (LONG y = 0; y < 100; y += 2) fill_rgb_row(band, y, Rgb{10, 20, 30});  // black and coloured rows
    ASSERT_TRUE(stamp(band, png, 0, POINTL{50, 50}));
    int opaque = 0, clear = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint8_t* s = &argb[size_t(y) * 128 + 4 * size_t(x)];
        const Rgb b = at(band, 34 + x, 34 + y);
        const Rgb under = (34 + y) % 2 == 0 ? Rgb{10, 20, 30} : Rgb{0, 0, 0};
        if (s[3] == 255) {
          ++opaque;
          EXPECT_TRUE(b.r == s[2] && b.g == s[1] && b.b == s[0]) << x << "," << y;
        } else if (s[3] == 0) {
          ++clear;
          EXPECT_TRUE(b.r == under.r && b.g == under.g && b.b == under.b) << x << "," << y;
        }
      }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
    // Outside the picture the band is untouched: its black stays pure black.
    for (LONG y = 0; y < 100; ++y)
      for (LONG x = 0; x < 100; ++x) {
        if (x >= 34 && x < 66 && y >= 34 && y < 66) continue;
        const Rgb b = at(band, x, y);
        const Rgb under = y % 2 == 0 ? Rgb{10, 20, 30} : Rgb{0, 0, 0};
        ASSERT_TRUE(b.r == under.r && b.g == under.g && b.b == under.b) << x << "," << y;
      }
  }

  // An opaque black picture is lifted where it lies, and only there.
  ctx_.info.liftImageBlack = 1;
  host::Bitmap band(100, 100, BMF_24BPP);
  fill_rgb(band, Rgb{0, 0, 0});
  ASSERT_TRUE(stamp(band, solid("black.bmp", Rgb{0, 0, 0}, 4, 4), 0, POINTL{50, 50}));
  EXPECT_RGB(at(band, 5, 5), 0, 0, 0);
  // The 4 x 4 picture covers (48, 48)-(52, 52).
  EXPECT_RGB(at(band, 48, 48), 1, 1, 1);
  EXPECT_RGB(at(band, 51, 51), 1, 1, 1);
  EXPECT_RGB(at(band, 47, 48), 0, 0, 0);
  EXPECT_RGB(at(band, 52, 51), 0, 0, 0);
  EXPECT_RGB(at(band, 50, 47), 0, 0, 0);
}

// A separate output receives the marker colour, one solid colour wherever the watermark lies
// (underlay: where the band is white); the band is not written.
TEST_F(BitmapWatermark, MarkerOnASeparateOutput) {
  host::Bitmap band(100, 60, BMF_24BPP), output(100, 60, BMF_8BPP);
  fill_rgb(band, Rgb{255, 255, 255});
  for (LONG y = 0; y < 60; ++y) band.row(y)[3 * 45] = 0;  // printed column x = 45
  transfer_test::fill_bytes(output, 255);
  ASSERT_TRUE(stamp(band, solid("pic.bmp", Rgb{250, 250, 250}), 2, POINTL{50, 30}, 100, 0, &output));
  const uint8_t marker = output.row(30)[50];
  EXPECT_LT(marker, 250);
  for (LONG y = 20; y < 40; ++y)
    for (LONG x = 30; x < 70; ++x) ASSERT_EQ(output.row(y)[x], x == 45 ? 255 : marker) << x << "," << y;
  EXPECT_EQ(output.row(10)[50], 255);
  EXPECT_RGB(at(band, 50, 30), 255, 255, 255);
}

// On 1-bit bands the picture is screened with the page's phase: overlay replaces the band with
// the screened tile, blend and underlay only add its dots; a separate output takes the screen of
// grey 4. The dot pattern is the dither module's for the grey at the page position.
TEST_F(BitmapWatermark, OneBitBandsAreScreenedInThePagesPhase) {
  const std::string path = solid("grey.bmp", Rgb{128, 128, 128});
  ctx_.info.bandOrigin = POINTL{0, 300};
  auto expected_dot = [&](LONG x, LONG y, uint8_t grey) {
    host::Bitmap g(1, 1, BMF_8BPP), m(1, 1, BMF_1BPP);
    g.row(0)[0] = grey;
    m.row(0)[0] = 0xFF;
    POINTL phase{x, 300 + y}, origin{0, 0};
    RECTL r{0, 0, 1, 1};
    EXPECT_TRUE(current_dither_library().Convert8to1Ex(&block_, m.surface(), g.surface(), &phase, &origin, 1, &r));
    return !render_test::bit_at(m, 0, 0);
  };
  for (const BYTE merge : {BYTE(0), BYTE(1)}) {
    host::Bitmap band(100, 60, BMF_1BPP);
    transfer_test::fill_bytes(band, 0x00);  // black
    ASSERT_TRUE(stamp(band, path, merge, POINTL{50, 330}));
    for (LONG y = 20; y < 40; ++y)
      for (LONG x = 30; x < 70; ++x) {
        const bool white = render_test::bit_at(band, x, y);
        ASSERT_EQ(white, merge == 0 && !expected_dot(x, y, 128)) << int(merge) << " " << x << "," << y;
      }
    EXPECT_FALSE(render_test::bit_at(band, 10, 10));
  }
  host::Bitmap band(100, 60, BMF_1BPP), output(100, 60, BMF_1BPP);
  transfer_test::fill_bytes(band, 0xFF);
  transfer_test::fill_bytes(output, 0xFF);
  ASSERT_TRUE(stamp(band, path, 1, POINTL{50, 330}, 100, 0, &output));
  int dots = 0;
  for (LONG y = 20; y < 40; ++y)
    for (LONG x = 30; x < 70; ++x) {
      dots += !render_test::bit_at(output, x, y);
      ASSERT_EQ(!render_test::bit_at(output, x, y), expected_dot(x, y, 4)) << x << "," << y;
      ASSERT_TRUE(render_test::bit_at(band, x, y));
    }
  EXPECT_GT(dots, 700);
  // Without the dither module nothing is merged.
  unbind_dither_library();
  host::Bitmap plain(100, 60, BMF_1BPP);
  transfer_test::fill_bytes(plain, 0xFF);
  EXPECT_FALSE(stamp(plain, path, 0, POINTL{50, 330}));
  EXPECT_TRUE(render_test::bit_at(plain, 50, 30));
}

// A band whose top edge cuts the picture shows the rows the whole page has there. At scale 75 a
// picture pixel is 7.5 device pixels, so the cut at the band's edge falls inside a picture row
// and the stretched tile starts above the band.
TEST_F(BitmapWatermark, ABandCuttingThePictureShowsThePagesRows) {
  const std::string path = (dir_ / "stripes.bmp").string();
  const Rgb rows[] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 60}, {20, 160, 90}};
  write_bmp(path, 4, 4, [&](int, int y) { return rows[y]; });
  struct Case {
    ULONG format;
    BYTE merge;
  };
  for (const Case c : {Case{BMF_1BPP, 0}, Case{BMF_24BPP, 0}, Case{BMF_24BPP, 1}}) {
    // The picture covers page rows 15 to 45; the second band starts at page row 20.
    host::Bitmap whole(100, 60, c.format), cut(100, 60, c.format);
    transfer_test::fill_bytes(whole, 0xFF);
    transfer_test::fill_bytes(cut, 0xFF);
    ctx_.info.bandOrigin = POINTL{0, 0};
    ASSERT_TRUE(stamp(whole, path, c.merge, POINTL{50, 30}, 75));
    ctx_.info.bandOrigin = POINTL{0, 20};
    ASSERT_TRUE(stamp(cut, path, c.merge, POINTL{50, 30}, 75));
    ctx_.info.bandOrigin = POINTL{0, 0};
    const size_t bytes = c.format == BMF_1BPP ? 13 : 300;
    for (LONG y = 0; y < 40; ++y)
      ASSERT_EQ(std::memcmp(cut.row(y), whole.row(y + 20), bytes), 0) << "format " << c.format << " merge "
                                                                     << int(c.merge) << ", band row " << y;
  }
}

// A page drawn in bands of any height is the page drawn as one band: every band samples the
// picture at the page's own positions. At scale 73 a picture pixel is 7.3 device pixels, so
// band edges fall inside picture pixels; the band's black is lifted where the picture draws.
TEST_F(BitmapWatermark, AnyBandHeightGivesThePagesPixels) {
  const std::string path = (dir_ / "varied.bmp").string();
  write_bmp(path, 7, 5, [](int x, int y) {
    return x == 0 && y == 0 ? Rgb{0, 0, 0} : Rgb{uint8_t(x * 37), uint8_t(y * 50 + 40), uint8_t((x + y) * 20)};
  });
  constexpr LONG kWidth = 120, kHeight = 150;
  // What the band holds before the watermark: paper, black and colour, so that underlay and the
  // lift of black have something to decide.
  auto background = [](const host::Bitmap& b, ULONG format, LONG top) {
    const SIZEL size = b.surface()->sizlBitmap;
    for (LONG y = 0; y < size.cy; ++y) {
      const LONG page_y = top + y;
      if (format == BMF_1BPP) {
        std::memset(b.row(y), page_y % 3 == 0 ? 0xA5 : 0xFF, size_t((size.cx + 7) / 8));
        continue;
      }
      for (LONG x = 0; x < size.cx; ++x) {
        const bool paper = (x / 3 + page_y / 4) % 2 == 0, ink = (x + page_y) % 5 == 0;
        if (format == BMF_8BPP) {
          b.row(y)[x] = paper ? 255 : ink ? 0 : uint8_t(x + page_y);
          continue;
        }
        uint8_t* p = b.row(y) + 3 * x;
        if (paper) p[0] = p[1] = p[2] = 255;
        else if (ink) p[0] = p[1] = p[2] = 0;
        else p[0] = uint8_t(x * 2), p[1] = uint8_t(page_y), p[2] = 200;
      }
    }
  };
  struct Case {
    ULONG format;
    BYTE merge;
    bool separate;
  };
  const Case cases[] = {{BMF_1BPP, 0, false}, {BMF_1BPP, 1, false}, {BMF_1BPP, 2, true}, {BMF_8BPP, 0, false},
                        {BMF_8BPP, 1, false}, {BMF_8BPP, 2, false}, {BMF_8BPP, 1, true}, {BMF_24BPP, 0, false},
                        {BMF_24BPP, 1, false}, {BMF_24BPP, 2, false}, {BMF_24BPP, 2, true}};
  ctx_.info.liftImageBlack = 1;
  for (const Case c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " merge " + std::to_string(c.merge) +
                 (c.separate ? " separate" : ""));
    const size_t row_bytes = c.format == BMF_1BPP ? (kWidth + 7) / 8 : size_t(kWidth) * (c.format == BMF_8BPP ? 1 : 3);
    std::vector<std::vector<uint8_t>> pages;
    for (const LONG band_height : {kHeight, LONG(37), LONG(64), LONG(7)}) {
      std::vector<uint8_t> page(row_bytes * kHeight);
      int drawn = 0;
      for (LONG top = 0; top < kHeight; top += band_height) {
        const LONG rows = std::min(band_height, kHeight - top);
        host::Bitmap band(kWidth, rows, c.format), output(kWidth, rows, c.format);
        background(band, c.format, top);
        transfer_test::fill_bytes(output, 0xFF);
        ctx_.info.bandOrigin = POINTL{0, top};
        drawn += stamp(band, path, c.merge, POINTL{61, 77}, 73, 0, c.separate ? &output : nullptr, kWidth, kHeight);
        const host::Bitmap& result = c.separate ? output : band;
        for (LONG y = 0; y < rows; ++y) std::memcpy(&page[size_t(top + y) * row_bytes], result.row(y), row_bytes);
      }
      EXPECT_GT(drawn, 0);
      pages.push_back(std::move(page));
    }
    for (size_t i = 1; i < pages.size(); ++i) {
      size_t first = 0;
      while (first < pages[0].size() && pages[i][first] == pages[0][first]) ++first;
      EXPECT_EQ(first, pages[0].size()) << "band height " << (i == 1 ? 37 : i == 2 ? 64 : 7)
                                        << ": differs from the one-band page first at page row " << first / row_bytes;
    }
  }
  ctx_.info.bandOrigin = POINTL{0, 0};
}

// The picture is read once a page: the page's later bands use it as it was prepared, and a band
// it misses costs no read. A new page (KoRipReset) reads it again, as does a band after the file
// changed; a picture prepared for another kind of band is prepared anew. Two watermarks on a page
// keep both pictures.
TEST_F(BitmapWatermark, ThePictureIsReadOnceAPage) {
  const std::string path = solid("tall.bmp", Rgb{40, 40, 40}, 4, 40);  // 40 x 400 device pixels
  platform::testing::FaultScope reads("GdipCreateBitmapFromFile", 1 << 30);
  auto page_of_bands = [&](ULONG format, Rgb paper) {
    for (LONG top = 0; top < 500; top += 50) {
      host::Bitmap band(100, 50, format);
      transfer_test::fill_bytes(band, 0xFF);
      ctx_.info.bandOrigin = POINTL{0, top};
      // The picture covers page rows 0 to 400: the band below its bottom edge misses it (the
      // band starting on that edge is still taken, with nothing to draw).
      EXPECT_EQ(stamp(band, path, 1, POINTL{50, 200}), top <= 400 ? TRUE : FALSE) << top;
      if (format == BMF_24BPP && top < 400) EXPECT_RGB(at(band, 50, 25), paper.r, paper.g, paper.b);
    }
  };
  // Blend over white paper: w + (255 - w) x 127 / 256.
  auto blend = [](int w) { return uint8_t(w + (255 - w) * 127 / 256); };
  page_of_bands(BMF_24BPP, Rgb{blend(40), blend(40), blend(40)});
  EXPECT_EQ(reads.calls(), 1);
  // The same file rewritten with another colour and a later time of last write.
  const auto written = fs::last_write_time(path);
  write_bmp(path, 4, 40, [](int, int) { return Rgb{200, 0, 0}; });
  fs::last_write_time(path, written + std::chrono::seconds(2));
  page_of_bands(BMF_24BPP, Rgb{blend(200), blend(0), blend(0)});
  EXPECT_EQ(reads.calls(), 2);
  ASSERT_TRUE(KoRipReset(&ctx_, nullptr));
  page_of_bands(BMF_24BPP, Rgb{blend(200), blend(0), blend(0)});
  EXPECT_EQ(reads.calls(), 3);
  page_of_bands(BMF_1BPP, Rgb{});
  EXPECT_EQ(reads.calls(), 4);

  // Two watermarks on every band of a page: each picture is read once.
  const std::string other = solid("other.bmp", Rgb{0, 90, 0}, 4, 40);
  ASSERT_TRUE(KoRipReset(&ctx_, nullptr));
  for (LONG top = 0; top < 400; top += 50) {
    host::Bitmap band(100, 50, BMF_24BPP);
    fill_rgb(band, Rgb{255, 255, 255});
    ctx_.info.bandOrigin = POINTL{0, top};
    EXPECT_TRUE(stamp(band, path, 1, POINTL{30, 200}));
    EXPECT_TRUE(stamp(band, other, 1, POINTL{75, 200}));
    EXPECT_RGB(at(band, 30, 25), blend(200), blend(0), blend(0));
    EXPECT_RGB(at(band, 75, 25), blend(0), blend(90), blend(0));
  }
  EXPECT_EQ(reads.calls(), 6);
  ctx_.info.bandOrigin = POINTL{0, 0};
}

// Lightening 100 makes every byte 255: overlay replaces the watermark's rectangle with paper.
TEST_F(BitmapWatermark, LighteningOnOneBitBands) {
  host::Bitmap band(100, 60, BMF_1BPP);
  transfer_test::fill_bytes(band, 0x00);
  ASSERT_TRUE(stamp(band, solid("dark.bmp", Rgb{0, 0, 0}), 0, POINTL{50, 30}, 100, 100));
  for (LONG y = 20; y < 40; ++y)
    for (LONG x = 30; x < 70; ++x) ASSERT_TRUE(render_test::bit_at(band, x, y)) << x << "," << y;
  EXPECT_FALSE(render_test::bit_at(band, 29, 30));
}

TEST_F(BitmapWatermark, Refusals) {
  host::Bitmap band(100, 60, BMF_24BPP);
  fill_rgb(band, Rgb{255, 255, 255});
  const std::string path = solid("pic.bmp", Rgb{0, 0, 0});
  EXPECT_FALSE(stamp(band, (dir_ / "missing.bmp").string(), 1, POINTL{50, 30}));
  EXPECT_FALSE(stamp(band, TEST_DATA_DIR "/imaging/bmp/b/badbitcount.bmp", 1, POINTL{50, 30}));
  EXPECT_FALSE(stamp(band, path, 1, POINTL{50, 200}));  // below the band
  EXPECT_FALSE(stamp(band, path, 1, POINTL{50, 30}, 100, 0, nullptr, 1000, 10));  // band below the page's end
  EXPECT_RGB(at(band, 50, 30), 255, 255, 255);
  // A 16-bit output is not drawn on: true, nothing written.
  host::Bitmap sixteen(100, 60, BMF_16BPP);
  transfer_test::fill_bytes(sixteen, 0x5A);
  EXPECT_TRUE(stamp(sixteen, path, 1, POINTL{50, 30}));
  EXPECT_EQ(sixteen.row(30)[100], 0x5A);
}

// Every picture of the corpus: the good ones stamp, the broken ones are refused, none crashes.
TEST_F(BitmapWatermark, EveryCorpusPictureStampsOrIsRefused) {
  int drawn = 0, refused = 0;
  ctx_.info.resolution = 150;
  for (const char* folder : {"bmp/g", "bmp/q", "bmp/b", "png", "jpeg/go", "jpeg/ijg"}) {
    const fs::path dir = fs::path(TEST_DATA_DIR "/imaging") / folder;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".bmp" && ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
      SCOPED_TRACE(entry.path().string());
      gp::GpBitmap* probe = nullptr;
      const std::u16string p = wide(entry.path().string());
      const bool decodes =
          gp::DllExports::GdipCreateBitmapFromFile(reinterpret_cast<const WCHAR*>(p.c_str()), &probe) == gp::Ok;
      if (probe) gp::DllExports::GdipDisposeImage(probe);
      for (const ULONG format : {ULONG(BMF_1BPP), ULONG(BMF_24BPP)}) {
        host::Bitmap band(160, 90, format);
        const BOOL ok = stamp(band, entry.path().string(), 1, POINTL{80, 45});
        if (!decodes) {
          EXPECT_FALSE(ok);
        }
        (ok ? drawn : refused) += 1;
      }
    }
  }
  EXPECT_GT(drawn, 200);
  EXPECT_GT(refused, 20);
}

}  // namespace
