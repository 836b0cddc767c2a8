// What every kind of image tells about itself, and the live-object counts: every image and
// graphics object a path makes is given back, whether the path succeeds or fails.
#include "imaging_fixture.h"
#include "test_files.h"

#include "platform/imaging/session.h"
#include "platform/testing/faults.h"

namespace imaging_test {
namespace {

using platform::testing::FaultScope;
namespace pi = platform::imaging;

class ImageLifetime : public ImagingTest {};

struct Kind {
  const char* name;
  std::vector<uint8_t> file;
  UINT width, height;
  REAL dpi_x, dpi_y;
};

TEST_F(ImageLifetime, EveryKindReportsSizeAndResolution) {
  const Kind kinds[] = {
      {"bmp_with_ppm", bmp_file({.width = 3, .height = -2, .bits = 24, .ppm_x = 3780, .ppm_y = 1890,
                                 .pixels = std::vector<uint8_t>(24, 7)}),
       3, 2, 96.012f, 48.006f},
      {"bmp_without", bmp_file({.width = 2, .height = 1, .bits = 8, .colours_used = 1, .palette = {0}, .pixels = {0, 0, 0, 0}}),
       2, 1, 0, 0},
      {"png_with_phys", png_file({.width = 5, .height = 4, .colour_type = 0, .samples = std::vector<uint16_t>(20, 9), .ppm = 2835}),
       5, 4, 72.009f, 72.009f},
      {"png_without", png_file({.width = 1, .height = 6, .colour_type = 6, .samples = std::vector<uint16_t>(24, 9)}), 1, 6, 0, 0},
      {"jpeg_per_inch", jpeg_file({.width = 9, .height = 7, .samples = std::vector<uint8_t>(189, 50), .density_unit = 1,
                                   .x_density = 300, .y_density = 150}),
       9, 7, 300, 150},
      {"jpeg_per_cm", jpeg_file({.width = 8, .height = 8, .components = 1, .samples = std::vector<uint8_t>(64, 50),
                                 .density_unit = 2, .x_density = 100, .y_density = 100}),
       8, 8, 254, 254},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Picture p;
    ASSERT_EQ(load(write_scratch(std::string(k.name) + ".img", k.file), p), Ok);
    UINT width = 0, height = 0;
    REAL dpi_x = -1, dpi_y = -1;
    ASSERT_EQ(GdipGetImageWidth(p.bitmap, &width), Ok);
    ASSERT_EQ(GdipGetImageHeight(p.bitmap, &height), Ok);
    ASSERT_EQ(GdipGetImageHorizontalResolution(p.bitmap, &dpi_x), Ok);
    ASSERT_EQ(GdipGetImageVerticalResolution(p.bitmap, &dpi_y), Ok);
    EXPECT_EQ(width, k.width);
    EXPECT_EQ(height, k.height);
    EXPECT_NEAR(dpi_x, k.dpi_x, 1e-3);
    EXPECT_NEAR(dpi_y, k.dpi_y, 1e-3);
    // A copy of an area keeps the picture's resolution and has the area's size.
    GpBitmap* copy = nullptr;
    ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 1, 1, PixelFormat24bppRGB, p.bitmap, &copy), Ok);
    GdipGetImageWidth(copy, &width), GdipGetImageHeight(copy, &height);
    GdipGetImageHorizontalResolution(copy, &dpi_x), GdipGetImageVerticalResolution(copy, &dpi_y);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(height, 1u);
    EXPECT_NEAR(dpi_x, k.dpi_x, 1e-3);
    EXPECT_NEAR(dpi_y, k.dpi_y, 1e-3);
    GdipDisposeImage(copy);
  }
  // Bitmaps made in memory, owned or over caller memory, have the display's 96 dots per inch.
  uint8_t memory[16] = {};
  for (BYTE* scan0 : {static_cast<BYTE*>(nullptr), memory}) {
    GpBitmap* b = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, scan0 ? 8 : 0, PixelFormat8bppIndexed, scan0, &b), Ok);
    UINT width = 0, height = 0;
    REAL dpi_x = 0, dpi_y = 0;
    GdipGetImageWidth(b, &width), GdipGetImageHeight(b, &height);
    GdipGetImageHorizontalResolution(b, &dpi_x), GdipGetImageVerticalResolution(b, &dpi_y);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(dpi_x, 96.0f);
    EXPECT_EQ(dpi_y, 96.0f);
    GdipDisposeImage(b);
  }
  UINT width = 0;
  REAL dpi = 0;
  EXPECT_EQ(GdipGetImageWidth(nullptr, &width), InvalidParameter);
  EXPECT_EQ(GdipGetImageVerticalResolution(nullptr, &dpi), InvalidParameter);
}

// The work a bitmap watermark does on one band, with a fault at every step in turn: whatever
// fails, the counts of live images and graphics objects come back to where they were.
TEST_F(ImageLifetime, EveryPathGivesBackItsObjects) {
  const auto file = write_scratch("mark.png", png_file({.width = 4, .height = 3, .colour_type = 6,
                                                          .samples = std::vector<uint16_t>(48, 128)}));
  auto band_work = [&file]() {
    Picture picture;
    if (load(file, picture) != Ok) return;
    uint8_t band[64] = {};
    GpBitmap* view = nullptr;
    GpBitmap* copy = nullptr;
    GpGraphics* g = nullptr;
    if (GdipCreateBitmapFromScan0(4, 4, 16, PixelFormat24bppRGB, band, &view) == Ok &&
        GdipCloneBitmapAreaI(0, 0, 4, 4, PixelFormat24bppRGB, view, &copy) == Ok &&
        GdipGetImageGraphicsContext(copy, &g) == Ok && GdipGraphicsClear(g, 0xffffffff) == Ok)
      GdipDrawImageRectRectI(g, picture.bitmap, 0, 0, 4, 4, 0, 0, 4, 3, UnitPixel, nullptr, nullptr, nullptr);
    if (g) GdipDeleteGraphics(g);
    if (copy) GdipDisposeImage(copy);
    if (view) GdipDisposeImage(view);
  };
  const size_t images = pi::live_images(), graphics = pi::live_graphics();
  for (const char* function : {"GdipCreateBitmapFromFile", "GdipCreateBitmapFromScan0", "GdipCloneBitmapAreaI",
                               "GdipGetImageGraphicsContext", "GdipDrawImageRectRectI", "GdipAlloc"}) {
    FaultScope fault(function, 1);
    band_work();
    EXPECT_EQ(fault.failed(), 1) << function;
    EXPECT_EQ(pi::live_images(), images) << function;
    EXPECT_EQ(pi::live_graphics(), graphics) << function;
  }
  // While objects are alive they are counted, and outside a start-up they can still be released.
  GpBitmap* b = nullptr;
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat24bppRGB, nullptr, &b), Ok);
  ASSERT_EQ(GdipGetImageGraphicsContext(b, &g), Ok);
  EXPECT_EQ(pi::live_images(), images + 1);
  EXPECT_EQ(pi::live_graphics(), graphics + 1);
  GdiplusShutdown(token_);
  EXPECT_EQ(GdipGraphicsClear(g, 0), GdiplusNotInitialized);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  EXPECT_EQ(GdipDisposeImage(b), Ok);
  EXPECT_EQ(pi::live_images(), images);
  EXPECT_EQ(pi::live_graphics(), graphics);
  GdiplusStartupInput input;
  ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
}

}  // namespace
}  // namespace imaging_test
