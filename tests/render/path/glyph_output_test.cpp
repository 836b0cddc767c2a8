// Glyph output: rejected calls, the engine's text by default, and emboldened small text (the
// size rule, the white-text rule of mode 2, the widening by one pixel left and down, the clip,
// the opaque rectangle and failures).
#include <algorithm>
#include <cmath>
#include <optional>

#include "path/glyph_output.h"
#include "path_test_support.h"
#include "platform/testing/faults.h"

namespace {

using path_test::Pixels;
using platform::testing::FaultScope;

constexpr LONG W = 120, H = 48;

class GlyphOutput : public path_test::PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    ctx_.info.graphicsResolution = 600;
    ctx_.info.textSizeLimit = 8;
  }

  struct Text {
    explicit Text(double em, std::u16string s = u"Hill", bool device = false)
        : font(spec(em, device)), string(font, std::move(s), POINTL{6, 36}) {}
    static host::FontSpec spec(double em, bool device) {
      host::FontSpec f;
      f.em_pixels = em;
      f.device = device;
      return f;
    }
    host::Font font;
    host::GlyphString string;
  };

  // Text drawn on an 8-bit band of `paper` by the module and by the engine with the same
  // arguments; returns the module's band and leaves the engine's in `engine`.
  struct Drawn {
    BOOL result;
    std::vector<uint8_t> module, engine;
    int faults = 0;
  };
  Drawn draw(const Text& t, BRUSHOBJ* fore, uint8_t paper, CLIPOBJ* clip = nullptr,
             RECTL* opaque = nullptr, BRUSHOBJ* opaque_brush = nullptr, RECTL* extra = nullptr,
             const char* fault = nullptr) {
    host::Bitmap band(W, H, BMF_8BPP), engine(W, H, BMF_8BPP);
    transfer_test::fill_bytes(band, paper);
    transfer_test::fill_bytes(engine, paper);
    POINTL origin{0, 0};
    Drawn d;
    {
      std::optional<FaultScope> failing;
      if (fault) failing.emplace(fault, 1);
      d.result = KoRipTextOut(&ctx_, band.surface(), t.string.get(), t.font.get(), clip, extra,
                              opaque, fore, opaque_brush, &origin, 0x0D0D);
      if (fault) d.faults = failing->failed();
    }
    EngTextOut(engine.surface(), t.string.get(), t.font.get(), clip, extra, opaque, fore,
               opaque_brush, &origin, 0x0D0D);
    for (LONG y = 0; y < H; ++y) {
      d.module.insert(d.module.end(), band.row(y), band.row(y) + W);
      d.engine.insert(d.engine.end(), engine.row(y), engine.row(y) + W);
    }
    return d;
  }

  // The engine's ink (pixels of `ink_value`) widened one pixel to the left and one downward,
  // kept inside `keep`, over `base`.
  static std::vector<uint8_t> emboldened(const std::vector<uint8_t>& engine,
                                         std::vector<uint8_t> base, uint8_t ink_value,
                                         const RECTL& keep) {
    std::vector<uint8_t>& out = base;
    const auto ink = [&](LONG x, LONG y) {
      return x >= 0 && x < W && y >= 0 && y < H && engine[size_t(y * W + x)] == ink_value;
    };
    for (LONG y = keep.top; y < keep.bottom; ++y)
      for (LONG x = keep.left; x < keep.right; ++x)
        if (ink(x, y) || ink(x + 1, y) || ink(x, y - 1)) out[size_t(y * W + x)] = ink_value;
    return base;
  }
  static std::vector<uint8_t> plain(uint8_t paper) { return std::vector<uint8_t>(W * H, paper); }
  static int ink_count(const std::vector<uint8_t>& band, uint8_t paper) {
    int n = 0;
    for (uint8_t v : band) n += v != paper;
    return n;
  }
};

TEST(EmVector, LengthInWholeSixteenthsOfAPixel) {
  const struct { LONG x, y; float pixels; } cases[] = {
      {3, 4, 0.3125f}, {48, 0, 3.0f}, {0, -48, 3.0f}, {-5, 12, 13 / 16.0f},
      {1, 1, 2 / 16.0f},                              // sqrt 2 rounded up to 2
      {50000, 50000, 70711 / 16.0f},                  // squares past 32 bits
      {INT32_MIN, 0, 134217728.0f}};
  for (const auto& c : cases) EXPECT_EQ(em_vector_pixels(c.x, c.y), c.pixels) << c.x << "," << c.y;
}

// The em vector of real fonts: (3, 4) in 1/16 pixel from a 0.3125-pixel em turned so that its
// up vector points that way, (48, 0) from a 3-pixel em turned a quarter; device fonts and
// missing fonts have none.
TEST_F(GlyphOutput, FontEmPixelsOfRealFonts) {
  const struct { double em, angle; float want; } cases[] = {
      {0.3125, 216.86989764584402, 0.3125f}, {3, 270, 3.0f}, {50, 0, 50.0f},
      {80, 30, 80.0625f}};  // (-640, -1109): 1280.42, rounded up to 1281 sixteenths
  for (const auto& c : cases) {
    SCOPED_TRACE(c.em);
    host::FontSpec spec;
    spec.em_pixels = c.em;
    spec.angle_degrees = c.angle;
    host::Font font(spec);
    ASSERT_TRUE(font);
    EXPECT_EQ(FontEmPixels(font.get()), c.want);
  }
  host::FontSpec device;
  device.em_pixels = 50;
  device.device = true;
  host::Font device_font(device);
  ASSERT_TRUE(device_font);
  EXPECT_EQ(FontEmPixels(device_font.get()), -1.0f);
  EXPECT_EQ(FontEmPixels(nullptr), -1.0f);
}

TEST_F(GlyphOutput, RejectedCallsDrawAndMarkNothing) {
  Text t(50);
  Text device(50, u"Hill", true);
  host::Bitmap band(W, H, BMF_8BPP);
  host::Brush black = host::Brush::solid(0, 0);
  POINTL origin{0, 0};
  ctx_.info.textMode = 1;
  EXPECT_FALSE(KoRipTextOut(&ctx_, nullptr, t.string.get(), t.font.get(), nullptr, nullptr, nullptr,
                            black.get(), nullptr, &origin, 0x0D0D));
  EXPECT_FALSE(KoRipTextOut(&ctx_, band.surface(), nullptr, t.font.get(), nullptr, nullptr, nullptr,
                            black.get(), nullptr, &origin, 0x0D0D));
  EXPECT_FALSE(KoRipTextOut(&ctx_, band.surface(), t.string.get(), nullptr, nullptr, nullptr,
                            nullptr, black.get(), nullptr, &origin, 0x0D0D));
  EXPECT_FALSE(KoRipTextOut(&ctx_, band.surface(), device.string.get(), device.font.get(), nullptr,
                            nullptr, nullptr, black.get(), nullptr, &origin, 0x0D0D));
  EXPECT_FALSE(KoRipTextOut(nullptr, band.surface(), t.string.get(), t.font.get(), nullptr,
                            nullptr, nullptr, black.get(), nullptr, &origin, 0x0D0D));
  ctx_.info.size = 95;
  EXPECT_FALSE(KoRipTextOut(&ctx_, band.surface(), t.string.get(), t.font.get(), nullptr, nullptr,
                            nullptr, black.get(), nullptr, &origin, 0x0D0D));
  EXPECT_EQ(ctx_.status, 0u);
}

// Which calls are emboldened: mode 1 below the size limit (50 pixels at 600 dots per inch is
// 6 points, 80 pixels 9.6, taken as 9); mode 2 only white text at 600 dots per inch; modes 0
// and unknown ones never.
TEST_F(GlyphOutput, ModeSizeAndColourDecideTheEmboldening) {
  host::Brush black = host::Brush::solid(0, 0);
  host::Brush white = host::Brush::solid(0xFF, 0xFFFFFF);
  const struct {
    const char* name; BYTE mode; SHORT resolution; double em; bool white; bool bold;
  } cases[] = {
      {"mode 0", 0, 600, 50, false, false},
      {"unknown mode", 7, 600, 50, false, false},
      {"mode 1, 6 points", 1, 600, 50, false, true},
      {"mode 1, 9.6 points", 1, 600, 80, false, false},
      {"mode 1, 8 points exactly", 1, 600, 66.7, false, true},
      {"mode 2, black", 2, 600, 50, false, false},
      {"mode 2, white", 2, 600, 50, true, true},
      {"mode 2, white, 9.6 points", 2, 600, 80, true, false},
      {"mode 2, white at 300", 2, 300, 25, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.info.textMode = c.mode;
    ctx_.info.graphicsResolution = c.resolution;
    ctx_.status = 0;
    Text t(c.em);
    ASSERT_TRUE(t.font);
    const uint8_t paper = c.white ? 0x40 : 0xFF, ink = c.white ? 0xFF : 0;
    const Drawn d = draw(t, (c.white ? white : black).get(), paper);
    EXPECT_TRUE(d.result);
    EXPECT_EQ(ctx_.status, StatusMarked);
    ASSERT_GT(ink_count(d.engine, paper), 20);
    if (c.bold) {
      EXPECT_EQ(d.module, emboldened(d.engine, plain(paper), ink, RECTL{0, 0, W, H}));
      EXPECT_GT(ink_count(d.module, paper), ink_count(d.engine, paper));
    } else {
      EXPECT_EQ(d.module, d.engine);
    }
  }
}

// A glyph of one pixel (a period at a 10-pixel em), and an extra rectangle of one pixel with a
// string that has no ink, become an L of three: the pixel, its left neighbour and the pixel
// below it.
TEST_F(GlyphOutput, OnePixelBecomesAnLOfThree) {
  ctx_.info.textMode = 1;
  host::Brush black = host::Brush::solid(0, 0);
  Text period(10, u".");
  Text blank(50, u" ");
  RECTL extra[2] = {{30, 20, 31, 21}, {0, 0, 0, 0}};
  const struct { const char* name; const Text* text; RECTL* extra; } cases[] = {
      {"period", &period, nullptr}, {"extra rectangle", &blank, extra}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = draw(*c.text, black.get(), 0xFF, nullptr, nullptr, nullptr, c.extra);
    ASSERT_EQ(ink_count(d.engine, 0xFF), 1);
    const size_t at = size_t(std::find(d.engine.begin(), d.engine.end(), 0) - d.engine.begin());
    EXPECT_EQ(ink_count(d.module, 0xFF), 3);
    EXPECT_EQ(d.module[at], 0);
    EXPECT_EQ(d.module[at - 1], 0);
    EXPECT_EQ(d.module[at + W], 0);
  }
}

// Glyphs cut by the clip are widened from what the clip lets through, and the paint is clipped
// again: nothing reaches outside the clip.
TEST_F(GlyphOutput, EmboldenedTextStaysInsideTheClip) {
  ctx_.info.textMode = 1;
  Text t(50);
  host::Brush black = host::Brush::solid(0, 0);
  const RECTL keep{20, 14, 70, 33};
  host::Clip clip = host::Clip::rect(keep);
  const Drawn d = draw(t, black.get(), 0xFF, clip.get());
  ASSERT_GT(ink_count(d.engine, 0xFF), 10);
  EXPECT_EQ(d.module, emboldened(d.engine, plain(0xFF), 0, keep));
}

// The opaque rectangle is painted first with the opaque brush, the emboldened text over it; a
// work mask that cannot be made still leaves the opaque rectangle, and reports 0.
TEST_F(GlyphOutput, OpaqueRectangleIsPaintedFirstAndSurvivesAMaskFailure) {
  ctx_.info.textMode = 1;
  Text t(50);
  host::Brush black = host::Brush::solid(0, 0);
  host::Brush grey = host::Brush::solid(0x80, 0x808080);
  RECTL opaque{2, 4, 100, 44};
  const Drawn d = draw(t, black.get(), 0xFF, nullptr, &opaque, grey.get());
  ASSERT_TRUE(d.result);
  std::vector<uint8_t> painted = plain(0xFF);
  for (LONG y = opaque.top; y < opaque.bottom; ++y)
    for (LONG x = opaque.left; x < opaque.right; ++x) painted[size_t(y * W + x)] = 0x80;
  EXPECT_EQ(d.module, emboldened(d.engine, painted, 0, RECTL{0, 0, W, H}));

  for (const char* function : {"EngCreateBitmap", "EngLockSurface"}) {
    SCOPED_TRACE(function);
    delete_band_masks(&ctx_);
    const Drawn failed = draw(t, black.get(), 0xFF, nullptr, &opaque, grey.get(), nullptr, function);
    EXPECT_EQ(failed.faults, 1);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.module, painted);
  }
}

// An opaque box under emboldened text on a 1-bit page, painted with a halftone brush: the brush
// is anchored at the page's (0, 0), so the page drawn as one band and as bands of 7 rows (each
// surface holding two rows of its neighbours above and below, as the driver hands them over)
// has the same pixels, the box's dots running on across the seams.
TEST_F(GlyphOutput, OpaqueBoxIsPhasedToThePageOnEveryBand) {
  ctx_.info.textMode = 1;
  host::Font font(Text::spec(50, false));
  const LONG row_bytes = W / 8;
  const auto draw_page = [&](LONG rows) {
    std::vector<uint8_t> page;
    for (LONG top = 0; top < H; top += rows) {
      const LONG own = std::min(rows, H - top);
      const LONG above = std::min<LONG>(2, top), below = std::min<LONG>(2, H - top - own);
      const LONG first = top - above;
      host::Bitmap band(W, above + own + below, BMF_1BPP);
      transfer_test::fill_bytes(band, 0xFF);
      ctx_.info.bandOrigin = POINTL{0, first};
      ctx_.info.patternOffset = POINTL{0, first};
      delete_band_masks(&ctx_);
      path_test::PatternBrush box(path_test::Checks, {}, 0, 0xFFFFFF, band.surface());
      host::Brush black = host::Brush::solid(0, 0);
      host::GlyphString string(font, u"Hill", POINTL{6, 36 - first});
      RECTL opaque{2, 4 - first, 100, 44 - first};
      POINTL origin{0, -first};  // the page's (0, 0) on this band
      EXPECT_TRUE(KoRipTextOut(&ctx_, band.surface(), string.get(), font.get(), nullptr, nullptr,
                               &opaque, black.get(), box.get(), &origin, 0x0D0D));
      for (LONG y = above; y < above + own; ++y)
        page.insert(page.end(), band.row(y), band.row(y) + row_bytes);
    }
    return page;
  };
  const std::vector<uint8_t> one = draw_page(H);
  // The box holds dots and paper: a phase that moved would show.
  int white = 0;
  for (LONG y = 4; y < 44; ++y)
    for (LONG x = 2; x < 100; ++x) white += (one[size_t(y * row_bytes + x / 8)] >> (7 - x % 8)) & 1;
  ASSERT_GT(white, 200);
  ASSERT_LT(white, 98 * 40 - 200);
  EXPECT_EQ(draw_page(7), one);
}

}  // namespace
