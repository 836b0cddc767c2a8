// Drawing pictures on bitmaps: exact copies, bilinear scaling checked by hand and against a
// plain model, alpha over the target, clearing, settings, and refused arguments.
#include "imaging_fixture.h"

#include "platform/testing/faults.h"

#include <cmath>
#include <cstring>
#include <random>

namespace imaging_test {
namespace {

using platform::testing::FaultScope;

// Tests drawing one bitmap onto another through GdipDrawImageRectRectI and the graphics context
// calls around it. make_bitmap fills a library-owned bitmap through a 32bppARGB write lock. Canvas
// creates a target bitmap and its graphics context, clears the target, and releases both at scope
// end; its draw forwards to GdipDrawImageRectRectI in pixel units with no attributes or callback.
// Expected results come from hand-traced tables, a floating-point bilinear model checked with
// random seeds, source-over arithmetic, and status codes for refused calls, including
// out-of-memory failures forced through FaultScope. grey(v) repeats v in all three channels with
// full alpha.
constexpr ARGB grey(uint32_t v) { return 0xff000000u | v * 0x010101u; }

// A bitmap of the library's own memory holding `argb`, rows top-down.
GpBitmap* make_bitmap(uint32_t width, uint32_t height, PixelFormat format, const std::vector<ARGB>& argb) {
  // A stride of 0 and null memory let the library allocate. Pixels are written through a 32bppARGB
  // lock whatever the bitmap's format, so conversion to that format happens on unlock. argb must
  // hold width * height entries.
  GpBitmap* b = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromScan0(INT(width), INT(height), 0, format, nullptr, &b), Ok);
  // After a failed create, the caller gets null and its later calls report their own failures.
  if (!b) return nullptr;
  BitmapData data{};
  EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  // Rows are copied one at a time because data.Stride can exceed 4 * width. Only the width's worth
  // of bytes in each row is written.
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride, &argb[size_t(y) * width], 4 * size_t(width));
  EXPECT_EQ(GdipBitmapUnlockBits(b, &data), Ok);
  return b;
}

// A bitmap cleared to `background` and a graphics object on it, released at the end of the
// scope. Indexed bitmaps are views of memory here, as a grey band is seen, so that they keep
// their format.
struct Canvas {
  // Backs indexed bitmaps only. The destructor disposes the bitmap before this member is
  // destroyed, so the memory outlives the view.
  std::vector<uint8_t> memory;
  GpBitmap* bitmap = nullptr;
  GpGraphics* graphics = nullptr;
  Canvas(uint32_t width, uint32_t height, PixelFormat format, ARGB background) {
    if (IsIndexedPixelFormat(format)) {
      // One byte per pixel, rounded up to a multiple of four (width 3 gives 4). This is enough for
      // the 8-bit indexed targets used here.
      INT stride = INT((width + 3) / 4 * 4);
      memory.resize(size_t(stride) * height);
      EXPECT_EQ(GdipCreateBitmapFromScan0(INT(width), INT(height), stride, format, memory.data(), &bitmap), Ok);
    } else {
      EXPECT_EQ(GdipCreateBitmapFromScan0(INT(width), INT(height), 0, format, nullptr, &bitmap), Ok);
    }
    EXPECT_EQ(GdipGetImageGraphicsContext(bitmap, &graphics), Ok);
    // Every pixel starts at the background, so any pixel a drawing does not touch still reads as
    // the background.
    EXPECT_EQ(GdipGraphicsClear(graphics, background), Ok);
  }
  // The graphics object is deleted before the bitmap it draws on.
  ~Canvas() {
    if (graphics) GdipDeleteGraphics(graphics);
    if (bitmap) GdipDisposeImage(bitmap);
  }
  // The Rects are X, Y, Width, Height: `to` on the canvas and `from` in the picture.
  Status draw(GpBitmap* picture, Rect to, Rect from) {
    return GdipDrawImageRectRectI(graphics, picture, to.X, to.Y, to.Width, to.Height, from.X, from.Y, from.Width,
                                  from.Height, UnitPixel, nullptr, nullptr, nullptr);
  }
};

class DrawImage : public ImagingTest {};

TEST_F(DrawImage, SameSizeIsAnExactCopyOfTheWindow) {
  const std::vector<ARGB> colours = {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0,
                                     0xff0a0b0c, 0xff1a1b1c, 0xff2a2b2c, 0xff3a3b3c};
  GpBitmap* picture = make_bitmap(4, 2, PixelFormat24bppRGB, colours);
  Canvas canvas(5, 4, PixelFormat24bppRGB, 0xff00ff00);
  // The source window starts at column 1, so the top drawn row is picture row 0 without its first
  // pixel.
  ASSERT_EQ(canvas.draw(picture, {1, 1, 3, 2}, {1, 0, 3, 2}), Ok);
  // Partly off the bitmap: only the part on it is drawn, the rest of the mapping unchanged.
  ASSERT_EQ(canvas.draw(picture, {-2, 3, 3, 1}, {0, 1, 3, 1}), Ok);
  const ARGB g = 0xff00ff00;
  // In the last row only x = 0 of the second drawing lands on the canvas. That is the third pixel
  // of the source window, 0xff2a2b2c, because the window starts at x = -2.
  EXPECT_EQ(read_argb(canvas.bitmap).argb, (std::vector<uint32_t>{g, g, g, g, g,                               //
                                                                   g, 0xff405060, 0xff708090, 0xffa0b0c0, g,  //
                                                                   g, 0xff1a1b1c, 0xff2a2b2c, 0xff3a3b3c, g,  //
                                                                   0xff2a2b2c, g, g, g, g}));
  GdipDisposeImage(picture);
}

// One scaling case: a grey picture, a source window, and the size of the target rectangle drawn at
// the origin.
struct ScaleCase {
  const char* name;
  uint32_t width, height;  // of the grey picture
  std::vector<uint32_t> greys;
  Rect from;
  uint32_t to_width, to_height;
  InterpolationMode mode;
  // Listed row by row, top-down, with to_width entries per row.
  std::vector<uint32_t> expected;  // greys of the drawn rectangle
};

// Target pixel x samples source x' = from.X + (x + 0.5) * from.Width / to_width, pixel centres at
// i + 0.5: twice the size weighs neighbours 3/4 and 1/4, half the size averages 2 x 2 blocks.
const ScaleCase kScaleCases[] = {
    {"twice_the_width", 2, 1, {0, 128}, {0, 0, 2, 1}, 4, 1, InterpolationModeDefault, {0, 32, 96, 128}},
    {"twice_both_axes", 2, 2, {0, 128, 128, 0}, {0, 0, 2, 2}, 4, 4, InterpolationModeDefault,
     {0, 32, 96, 128, 32, 48, 80, 96, 96, 80, 48, 32, 128, 96, 32, 0}},
    {"half_both_axes", 4, 2, {0, 40, 80, 120, 40, 80, 120, 160}, {0, 0, 4, 2}, 2, 1, InterpolationModeBilinear, {40, 120}},
    {"window_reads_its_neighbours", 4, 1, {0, 40, 80, 120}, {1, 0, 2, 1}, 4, 1, InterpolationModeHighQualityBicubic,
     {30, 50, 70, 90}},
    {"window_at_the_picture_edge", 4, 1, {0, 40, 80, 120}, {2, 0, 2, 1}, 4, 1, InterpolationModeDefault, {70, 90, 110, 120}},
    {"window_not_at_origin", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 2, 2}, 2, 2, InterpolationModeDefault, {5, 6, 8, 9}},
    {"nearest_twice", 2, 1, {0, 128}, {0, 0, 2, 1}, 4, 1, InterpolationModeNearestNeighbor, {0, 0, 128, 128}},
    {"nearest_half", 4, 1, {0, 40, 80, 120}, {0, 0, 4, 1}, 2, 1, InterpolationModeNearestNeighbor, {40, 120}},
};

TEST_F(DrawImage, ScalingByHand) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.name);
    std::vector<ARGB> pixels;
    for (uint32_t v : c.greys) pixels.push_back(grey(v));
    GpBitmap* picture = make_bitmap(c.width, c.height, PixelFormat24bppRGB, pixels);
    // A red background makes any pixel the drawing misses show as a non-grey value.
    Canvas canvas(c.to_width, c.to_height, PixelFormat24bppRGB, 0xffff0000);
    ASSERT_EQ(GdipSetInterpolationMode(canvas.graphics, c.mode), Ok);
    ASSERT_EQ(canvas.draw(picture, {0, 0, INT(c.to_width), INT(c.to_height)}, c.from), Ok);
    std::vector<ARGB> expected;
    for (uint32_t v : c.expected) expected.push_back(grey(v));
    EXPECT_EQ(read_argb(canvas.bitmap).argb, expected);
    GdipDisposeImage(picture);
  }
}

// Pieces cut in the same proportion, drawn side by side and one above the other, give the
// pixels of one drawing of the whole: the neighbours across each cut are read from the picture.
TEST_F(DrawImage, PiecesJoinWithoutSeams) {
  std::vector<ARGB> pixels(16);
  // Each of the 16 colours is distinct, and the largest, 15 * 0x0f1d2b = 0xe2b585, stays within 24
  // bits, so the multiplication never carries into alpha.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xff000000u | uint32_t(i * 0x0f1d2b);
  GpBitmap* picture = make_bitmap(4, 4, PixelFormat24bppRGB, pixels);
  Canvas whole(12, 10, PixelFormat24bppRGB, 0xffffffff), pieces(12, 10, PixelFormat24bppRGB, 0xffffffff);
  ASSERT_EQ(whole.draw(picture, {0, 0, 12, 10}, {0, 0, 4, 4}), Ok);
  ASSERT_EQ(pieces.draw(picture, {0, 0, 3, 5}, {0, 0, 1, 2}), Ok);
  ASSERT_EQ(pieces.draw(picture, {3, 0, 9, 5}, {1, 0, 3, 2}), Ok);
  ASSERT_EQ(pieces.draw(picture, {0, 5, 12, 5}, {0, 2, 4, 2}), Ok);
  EXPECT_EQ(read_argb(pieces.bitmap).argb, read_argb(whole.bitmap).argb);
  GdipDisposeImage(picture);
}

// The documented sampling in floating point, for opaque pictures: the oracle of random cases.
ARGB model_sample(const std::vector<ARGB>& picture, int width, int height, Rect from, Rect to, int x, int y) {
  // Maps target coordinate d to a source position measured from pixel centres. It returns the two
  // neighbouring source pixels a and b, clamped to the whole picture rather than to the window,
  // and the weight wb of b. For example, d = 1 with d0 = 0, dn = 4, s0 = 0 and sn = 2 gives pos =
  // 1.5 * 2 / 4 - 0.5 = 0.25, so a = 0, b = 1 and wb = 0.25.
  auto axis = [](int d, int d0, int dn, int s0, int sn, int size, int& a, int& b, double& wb) {
    double pos = s0 + (d - d0 + 0.5) * sn / dn - 0.5;
    int p = int(std::floor(pos));
    wb = pos - p;
    a = std::clamp(p, 0, size - 1), b = std::clamp(p + 1, 0, size - 1);
  };
  int xa, xb, ya, yb;
  double wx, wy;
  axis(x, to.X, to.Width, from.X, from.Width, width, xa, xb, wx);
  axis(y, to.Y, to.Height, from.Y, from.Height, height, ya, yb, wy);
  ARGB out = 0xff000000u;
  // Shifts 0, 8 and 16 cover blue, green and red. Alpha stays 0xff because the model handles only
  // opaque pictures.
  for (int shift = 0; shift < 24; shift += 8) {
    auto c = [&](int px, int py) { return double((picture[size_t(py) * width + px] >> shift) & 0xff); };
    double v = (c(xa, ya) * (1 - wx) + c(xb, ya) * wx) * (1 - wy) + (c(xa, yb) * (1 - wx) + c(xb, yb) * wx) * wy;
    // std::lround rounds halves away from zero.
    out |= uint32_t(std::lround(v)) << shift;
  }
  return out;
}

TEST_F(DrawImage, RandomScalingFollowsTheModel) {
  // A fresh seed each run; the trace prints it, so a failing run can be replayed by fixing the
  // seed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    const int width = pick(1, 9), height = pick(1, 9);
    std::vector<ARGB> pixels(size_t(width) * height);
    for (ARGB& p : pixels) p = 0xff000000u | (uint32_t(rng()) & 0xffffff);
    // The source window always lies inside the picture and is at least one pixel in each
    // direction.
    Rect from{pick(0, width - 1), pick(0, height - 1), 0, 0};
    from.Width = pick(1, width - from.X), from.Height = pick(1, height - from.Y);
    // The target can start up to 3 pixels off the top-left and reach 23 pixels, past the 12 x 12
    // canvas, so clipping on all sides gets exercised.
    Rect to{pick(-3, 3), pick(-3, 3), pick(1, 20), pick(1, 20)};
    GpBitmap* picture = make_bitmap(uint32_t(width), uint32_t(height), PixelFormat32bppRGB, pixels);
    // The canvas is cleared to transparent zero, so every pixel outside the target rectangle must
    // still read as 0.
    Canvas canvas(12, 12, PixelFormat32bppARGB, 0);
    ASSERT_EQ(canvas.draw(picture, to, from), Ok);
    const Pixels got = read_argb(canvas.bitmap);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        bool inside = x >= to.X && x < to.X + to.Width && y >= to.Y && y < to.Y + to.Height;
        ARGB want = inside ? model_sample(pixels, width, height, from, to, x, y) : 0;
        ARGB have = got.at(uint32_t(x), uint32_t(y));
        // Up to 1 of difference per channel, alpha included, is allowed for rounding. The ASSERT
        // ends the test at the first pixel outside that.
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_LE(std::abs(int((have >> shift) & 0xff) - int((want >> shift) & 0xff)), 1)
              << "round " << round << " pixel " << x << "," << y << " got " << std::hex << have << " want " << want;
      }
    GdipDisposeImage(picture);
  }
}

// Every picture of the test data that decodes can be drawn: at its own size over white each
// pixel is the source-over of the picture's own pixel, and enlarged or reduced the drawing
// succeeds (the sanitizer build watches the reads at the picture's edges).
TEST_F(DrawImage, EveryDecodedPictureDraws) {
  // Counts pictures that loaded, so the final check catches a data directory that yields too few
  // pictures.
  int drawn = 0;
  for (const char* folder : {"bmp/g", "bmp/q", "png", "jpeg/go", "jpeg/ijg"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir() / folder)) {
      if (!entry.is_regular_file()) continue;
      Picture p;
      // Files that do not load are skipped silently; the decoders' own tests cover those.
      if (load(entry.path(), p) != Ok) continue;
      SCOPED_TRACE(entry.path().string());
      const Pixels own = read_argb(p.bitmap);
      Canvas canvas(own.width, own.height, PixelFormat24bppRGB, grey(255));
      const Rect all{0, 0, INT(own.width), INT(own.height)};
      ASSERT_EQ(canvas.draw(p.bitmap, all, all), Ok);
      const Pixels drawn_pixels = read_argb(canvas.bitmap);
      for (size_t i = 0; i < own.argb.size(); ++i) {
        const uint32_t a = own.argb[i] >> 24;
        for (int shift = 0; shift < 24; shift += 8) {
          const double c = (own.argb[i] >> shift) & 0xff;
          // Source over white. For example, a = 128 and c = 0 give 255 * 127 / 255 = 127. Opaque
          // pixels must match exactly; other pixels may differ by up to 1.5.
          const double want = (c * a + 255.0 * (255 - a)) / 255;
          const int have = int((drawn_pixels.argb[i] >> shift) & 0xff);
          ASSERT_LE(std::abs(have - want), a == 255 ? 0.0 : 1.5) << "pixel " << i;
        }
      }
      Canvas other(40, 30, PixelFormat32bppARGB, 0);
      // The rectangle starts 3 pixels off the left edge at 5/2 the size, so the drawing is clipped
      // while enlarged.
      EXPECT_EQ(other.draw(p.bitmap, {-3, 2, INT(own.width * 5 / 2) + 1, INT(own.height * 5 / 2) + 1}, all), Ok);
      // At a third of the size, the + 1 keeps the width and height at least 1 for pictures
      // narrower than 3 pixels.
      EXPECT_EQ(other.draw(p.bitmap, {5, -1, INT(own.width / 3) + 1, INT(own.height / 3) + 1}, all), Ok);
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 200);
}

// One target format with its background, and the four colours expected after drawing the picture
// over it.
struct AlphaTarget {
  const char* name;
  PixelFormat format;
  ARGB background;
  std::vector<uint32_t> expected;
};

// Transparent, half transparent white, half transparent black and opaque blue, each over the
// background: source over on premultiplied colour, out = src + dst * (255 - alpha) / 255.
TEST_F(DrawImage, AlphaGoesOverTheTarget) {
  const std::vector<ARGB> picture_pixels = {0x00ff0000, 0x80ffffff, 0x80000000, 0xff0000ff};
  // Half white over grey 100 gives 128 + 100 * 127 / 255 = 177.8, which rounds to 178. For
  // argb_half, the alpha is 128 + 128 * 127 / 255 = 191.75, which rounds to 0xc0. Premultiplied
  // red is 191.75 and premultiplied green is 128; dividing each by that alpha and scaling to 255
  // gives 0xff and 0xaa. The grey indexed target reads opaque blue back as grey 28.
  const AlphaTarget targets[] = {
      {"rgb24", PixelFormat24bppRGB, grey(100), {grey(100), grey(178), grey(50), 0xff0000ff}},
      {"rgb32", PixelFormat32bppRGB, grey(100), {grey(100), grey(178), grey(50), 0xff0000ff}},
      {"argb_opaque", PixelFormat32bppARGB, grey(100), {grey(100), grey(178), grey(50), 0xff0000ff}},
      {"argb_transparent", PixelFormat32bppARGB, 0, {0, 0x80ffffff, 0x80000000, 0xff0000ff}},
      {"argb_half", PixelFormat32bppARGB, 0x80ff0000, {0x80ff0000, 0xc0ffaaaa, 0xc0550000, 0xff0000ff}},
      {"grey_indexed", PixelFormat8bppIndexed, grey(100), {grey(100), grey(178), grey(50), grey(28)}},
  };
  GpBitmap* picture = make_bitmap(4, 1, PixelFormat32bppARGB, picture_pixels);
  for (const AlphaTarget& t : targets) {
    SCOPED_TRACE(t.name);
    Canvas canvas(4, 1, t.format, t.background);
    ASSERT_EQ(canvas.draw(picture, {0, 0, 4, 1}, {0, 0, 4, 1}), Ok);
    EXPECT_EQ(read_argb(canvas.bitmap).argb, t.expected);
    // Drawing must not change the target's pixel format, including the indexed one.
    PixelFormat format = 0;
    GdipGetImagePixelFormat(canvas.bitmap, &format);
    EXPECT_EQ(format, t.format);
  }
  GdipDisposeImage(picture);
}

TEST_F(DrawImage, ColourOfTransparentPixelsNeverShows) {
  // Transparent red beside opaque blue, drawn at twice the size over white: the blend carries
  // blue and white only, so red and green stay equal.
  GpBitmap* picture = make_bitmap(2, 1, PixelFormat32bppARGB, {0x00ff0000, 0xff0000ff});
  Canvas canvas(4, 1, PixelFormat24bppRGB, grey(255));
  ASSERT_EQ(canvas.draw(picture, {0, 0, 4, 1}, {0, 0, 2, 1}), Ok);
  // x = 0 samples only the transparent pixel, so it stays white. At x = 1 blue weighs 1/4, so red
  // is 255 * 3/4, which is 0xbf. At x = 2 blue weighs 3/4, so red is 255 * 1/4, which is 0x40.
  EXPECT_EQ(read_argb(canvas.bitmap).argb, (std::vector<uint32_t>{grey(255), 0xffbfbfff, 0xff4040ff, 0xff0000ff}));
  GdipDisposeImage(picture);
}

TEST_F(DrawImage, SettingsAndSourceCopy) {
  Canvas canvas(2, 1, PixelFormat32bppARGB, grey(100));
  InterpolationMode interpolation{};
  CompositingMode compositing{};
  ASSERT_EQ(GdipGetInterpolationMode(canvas.graphics, &interpolation), Ok);
  ASSERT_EQ(GdipGetCompositingMode(canvas.graphics, &compositing), Ok);
  EXPECT_EQ(interpolation, InterpolationModeBilinear);
  EXPECT_EQ(compositing, CompositingModeSourceOver);
  EXPECT_EQ(GdipSetInterpolationMode(canvas.graphics, InterpolationModeInvalid), InvalidParameter);
  // Any value other than the two defined compositing modes is refused.
  EXPECT_EQ(GdipSetCompositingMode(canvas.graphics, CompositingMode(2)), InvalidParameter);
  ASSERT_EQ(GdipSetCompositingMode(canvas.graphics, CompositingModeSourceCopy), Ok);
  GdipGetCompositingMode(canvas.graphics, &compositing);
  EXPECT_EQ(compositing, CompositingModeSourceCopy);
  GpBitmap* picture = make_bitmap(2, 1, PixelFormat32bppARGB, {0x80ffffff, 0});
  ASSERT_EQ(canvas.draw(picture, {0, 0, 2, 1}, {0, 0, 2, 1}), Ok);
  // Source copy writes the picture's pixels unblended: half-transparent white stays 0x80ffffff,
  // and transparent zero replaces grey 100.
  EXPECT_EQ(read_argb(canvas.bitmap).argb, (std::vector<uint32_t>{0x80ffffff, 0}));
  GdipDisposeImage(picture);
}

TEST_F(DrawImage, ClearReplacesEveryPixel) {
  // The 0xEE bytes are row padding and must survive the clear, which shows the clear writes only
  // width bytes per row.
  uint8_t band[8] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};  // 3 x 2 grey pixels, rows 4 bytes apart
  GpBitmap* view = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 4, PixelFormat8bppIndexed, band, &view), Ok);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(view, &g), Ok);
  ASSERT_EQ(GdipGraphicsClear(g, 0xffff0000), Ok);  // pure red is grey 76
  EXPECT_EQ(std::vector<uint8_t>(band, band + 8), (std::vector<uint8_t>{76, 76, 76, 0xEE, 76, 76, 76, 0xEE}));
  GdipDeleteGraphics(g);
  GdipDisposeImage(view);

  for (PixelFormat format : {PixelFormat24bppRGB, PixelFormat32bppARGB}) {
    Canvas canvas(2, 2, format, 0);
    ASSERT_EQ(GdipGraphicsClear(canvas.graphics, 0x40102030), Ok);
    // A 24-bit target drops alpha and stores the colour opaque; a 32bppARGB target reads the
    // cleared colour back unchanged.
    const ARGB want = format == PixelFormat24bppRGB ? 0xff102030 : 0x40102030;
    EXPECT_EQ(read_argb(canvas.bitmap).argb, std::vector<uint32_t>(4, want));
  }
}

// Returning TRUE asks the drawing to stop. The counter records how many times it was called.
BOOL CALLBACK abort_drawing(VOID* asked) {
  ++*static_cast<int*>(asked);
  return TRUE;
}
// Returning FALSE lets the drawing continue. The counter records how many times it was called.
BOOL CALLBACK go_on(VOID* asked) {
  ++*static_cast<int*>(asked);
  return FALSE;
}

TEST_F(DrawImage, RefusedArgumentsDrawNothing) {
  GpBitmap* picture = make_bitmap(2, 2, PixelFormat24bppRGB, std::vector<ARGB>(4, grey(0)));
  Canvas canvas(2, 2, PixelFormat24bppRGB, grey(255));
  GpGraphics* g = canvas.graphics;
  auto draw = [&](GpGraphics* on, GpImage* what, Rect to, Rect from, Unit unit = UnitPixel,
                  const GpImageAttributes* attributes = nullptr, DrawImageAbort abort = nullptr, VOID* data = nullptr) {
    return GdipDrawImageRectRectI(on, what, to.X, to.Y, to.Width, to.Height, from.X, from.Y, from.Width, from.Height,
                                  unit, attributes, abort, data);
  };
  const Rect all{0, 0, 2, 2};
  int local = 0;
  EXPECT_EQ(draw(nullptr, picture, all, all), InvalidParameter);
  // A pointer to an int stands where a graphics object is expected, and the call must refuse it
  // rather than use it.
  EXPECT_EQ(draw(reinterpret_cast<GpGraphics*>(&local), picture, all, all), InvalidParameter);
  EXPECT_EQ(draw(g, nullptr, all, all), InvalidParameter);
  EXPECT_EQ(draw(g, canvas.bitmap, all, all), InvalidParameter);  // onto itself
  EXPECT_EQ(draw(g, picture, {0, 0, -2, 2}, all), InvalidParameter);
  EXPECT_EQ(draw(g, picture, all, {0, 0, 2, -1}), InvalidParameter);
  // A window of width 2 starting at x = 1 reaches x = 3, past the 2-pixel picture.
  EXPECT_EQ(draw(g, picture, all, {1, 0, 2, 2}), InvalidParameter);   // past the right edge
  EXPECT_EQ(draw(g, picture, all, {0, -1, 2, 2}), InvalidParameter);  // above the top
  EXPECT_EQ(draw(g, picture, all, all, UnitInch), NotImplemented);
  EXPECT_EQ(draw(g, picture, all, all, UnitPixel, reinterpret_cast<const GpImageAttributes*>(&local)), InvalidParameter);
  int asked = 0;
  // The callback runs once, and its TRUE makes the call return Aborted.
  EXPECT_EQ(draw(g, picture, all, all, UnitPixel, nullptr, abort_drawing, &asked), Aborted);
  EXPECT_EQ(asked, 1);
  // An empty target or source rectangle, or a target wholly off the bitmap, is not an error.
  EXPECT_EQ(draw(g, picture, {0, 0, 0, 2}, all), Ok);  // empty: nothing to draw
  EXPECT_EQ(draw(g, picture, all, {0, 0, 0, 2}), Ok);
  EXPECT_EQ(draw(g, picture, {5, 5, 2, 2}, all), Ok);  // wholly off the bitmap
  BitmapData data{};
  ASSERT_EQ(GdipBitmapLockBits(picture, nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok);
  // While the picture is locked, drawing from it is refused.
  EXPECT_EQ(draw(g, picture, all, all), WrongState);
  ASSERT_EQ(GdipBitmapUnlockBits(picture, &data), Ok);
  ASSERT_EQ(GdipBitmapLockBits(canvas.bitmap, nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok);
  // While the target bitmap is locked, both drawing on it and clearing it are refused.
  EXPECT_EQ(draw(g, picture, all, all), WrongState);
  EXPECT_EQ(GdipGraphicsClear(g, 0), WrongState);
  ASSERT_EQ(GdipBitmapUnlockBits(canvas.bitmap, &data), Ok);
  {
    // Inside this scope a fault is injected into GdipDrawImageRectRectI, and the call must report
    // OutOfMemory.
    FaultScope fault("GdipDrawImageRectRectI", 1);
    EXPECT_EQ(draw(g, picture, all, all), OutOfMemory);
  }
  // None of the refused or empty calls above changed a pixel.
  EXPECT_EQ(read_argb(canvas.bitmap).argb, std::vector<uint32_t>(4, grey(255)));
  // And a drawing that goes ahead asks its callback once.
  EXPECT_EQ(draw(g, picture, all, all, UnitPixel, nullptr, go_on, &asked), Ok);
  EXPECT_EQ(asked, 2);
  // The black picture now covers the whole white canvas.
  EXPECT_EQ(read_argb(canvas.bitmap).argb, std::vector<uint32_t>(4, grey(0)));
  GdipDisposeImage(picture);
}

TEST_F(DrawImage, GraphicsObjectsAndTheirBitmaps) {
  GpBitmap* b = make_bitmap(1, 1, PixelFormat24bppRGB, {grey(9)});
  GpGraphics* g = nullptr;
  EXPECT_EQ(GdipGetImageGraphicsContext(nullptr, &g), InvalidParameter);
  EXPECT_EQ(GdipGetImageGraphicsContext(b, nullptr), InvalidParameter);
  {
    FaultScope fault("GdipGetImageGraphicsContext", 1);
    // A non-null value is set first so the check below shows a failed call writes null to its
    // output.
    g = reinterpret_cast<GpGraphics*>(1);
    EXPECT_EQ(GdipGetImageGraphicsContext(b, &g), OutOfMemory);
    EXPECT_EQ(g, nullptr);
  }
  ASSERT_EQ(GdipGetImageGraphicsContext(b, &g), Ok);
  // Once its bitmap is gone the graphics object refuses work, even when a new bitmap takes
  // the old one's place in memory; deleting it still works.
  GdipDisposeImage(b);
  // This bitmap may occupy the memory the disposed one used.
  GpBitmap* successor = make_bitmap(1, 1, PixelFormat24bppRGB, {grey(9)});
  EXPECT_EQ(GdipGraphicsClear(g, 0), InvalidParameter);
  InterpolationMode mode{};
  EXPECT_EQ(GdipGetInterpolationMode(g, &mode), InvalidParameter);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  // A second delete of the same handle is refused.
  EXPECT_EQ(GdipDeleteGraphics(g), InvalidParameter);
  // The refused clear through the orphaned graphics object must not reach the successor.
  EXPECT_EQ(read_argb(successor).argb, std::vector<uint32_t>{grey(9)});
  GdipDisposeImage(successor);
}

}  // namespace
}  // namespace imaging_test
