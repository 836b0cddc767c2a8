// ConvertToGrey against the per-pixel model: palettes, translation vectors, bit-fields, byte
// orders, odd widths, and the driver's contrast and brightness.
#include <functional>
#include <string>

#include "core/colour_reduction.h"
#include "core/grey_adjustment.h"
#include "grey_model.h"
#include "core/grey_rows.h"
#include "platform/engine/formats.h"
#include "render_test_support.h"

namespace {

// A fixed seed makes a failing pixel reproducible; each test adds its own offset (1, 2, 3, 11) so
// they draw different streams, and each prints its seed through SCOPED_TRACE.
constexpr uint32_t Seed = 20240611;

// Starts from the shared test record and overrides only the two settings, so with the default
// zeros expect_conversion never calls AdjustGrey.
RipContext context_with(SHORT contrast = 0, SHORT brightness = 0) {
  RipContext ctx{};
  ctx.info = render_test::record();
  ctx.info.contrast = contrast;
  ctx.info.brightness = brightness;
  return ctx;
}

// Converts `source` and compares every pixel with `expected(pixel value)`, then passes the
// model's grey through the context's adjustment.
void expect_conversion(const RipContext& ctx, const host::Bitmap& source, ULONG band, XLATEOBJ* xlate,
                       const std::function<uint8_t(uint32_t)>& expected) {
  const SURFOBJ* so = source.surface();
  // The target is always 8 bits per pixel whatever `band` says; the band format is handed to
  // ConvertToGrey separately, so every expectation is one grey byte per pixel.
  host::Bitmap grey(so->sizlBitmap.cx, so->sizlBitmap.cy, BMF_8BPP);
  ASSERT_TRUE(ConvertToGrey(&ctx, grey.surface(), source.surface(), band, xlate));
  // The source's bits per pixel pick how grey_model::pixel unpacks each row, e.g. 4 gives the high
  // nibble for even x and the low nibble for odd x.
  const int bits = engine::format_bpp(so->iBitmapFormat);
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
      const uint32_t p = grey_model::pixel(source.row(y), bits, x);
      uint8_t want = expected(p);
      // Adjustment is modelled only when a setting is non-zero; the adjustment test checks that
      // contrast 0 and brightness 0 leave every grey as it was, so skipping it changes nothing.
      if (ctx.info.contrast || ctx.info.brightness) want = AdjustGrey(want, ctx.info.contrast, ctx.info.brightness);
      ASSERT_EQ(render_test::byte_at(grey, x, y), want) << "pixel " << x << "," << y << " value " << p;
    }
}

// A named set of bit-field masks; the name goes into SCOPED_TRACE so a failure shows which masks
// were used.
struct MaskCase {
  const char* name;
  ULONG r, g, b;
};

// Bit-field sources: each mask case through the engine's masks against the model's components.
void expect_mask_cases(const host::Bitmap& source, std::initializer_list<MaskCase> cases) {
  // Passing `bits` as search_bits stops the shift search at the pixel width. For 16-bit sources,
  // `bits == 16` also cuts the largest value to 16 bits, so "a mask above the pixel" (0xFF0000)
  // finds no set bit below 16, keeps shift 0, and cuts 0xFF0000 to 0, which gives red 0.
  const int bits = engine::format_bpp(source.surface()->iBitmapFormat);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Xlate xlate = host::Xlate::bitfields(c.r, c.g, c.b, host::TargetKind::Grey);
    expect_conversion(context_with(), source, BMF_8BPP, xlate.get(), [&](uint32_t p) {
      using grey_model::component;
      return grey_model::luminance(component(p, c.r, bits, bits == 16), component(p, c.g, bits, bits == 16),
                                   component(p, c.b, bits, bits == 16));
    });
  }
}

host::Bitmap random_source(LONG width, LONG height, ULONG format, std::mt19937& rng) {
  host::Bitmap b(width, height, format);
  render_test::fill_random(b, rng);
  return b;
}

// Widths sit on both sides of 8, 16 and 32 pixels, so rows that end in the middle of a byte (1-
// and 4-bit) and short tails are both covered.
const LONG Widths[] = {1, 2, 3, 7, 8, 9, 15, 17, 33};

TEST(ConvertToGrey, PalettisedSourcesThroughTheirPalette) {
  std::mt19937 rng(Seed);
  SCOPED_TRACE("seed " + std::to_string(Seed));
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP})
    for (LONG width : Widths)
      for (const RipContext& ctx : {context_with(), context_with(20, -30)}) {
        SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(width));
        // The palette has two to the power bpp entries: 2, 16 or 256.
        const uint32_t n = 1u << engine::format_bpp(format);
        std::vector<ULONG> colours(n);
        // Random 24-bit colours; grey_of takes red from the low byte and blue from byte 2.
        for (auto& c : colours) c = rng() & 0xFFFFFF;
        host::Xlate xlate = host::Xlate::indexed(colours, host::TargetKind::Grey);
        host::Bitmap source = random_source(width, 3, format, rng);
        expect_conversion(ctx, source, BMF_8BPP, xlate.get(),
                          [&](uint32_t p) { return grey_model::grey_of(colours[p]); });
      }
}

TEST(ConvertToGrey, TranslationVectorStandsInForAMissingPalette) {
  std::mt19937 rng(Seed + 1);
  SCOPED_TRACE("seed " + std::to_string(Seed + 1));
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP}) {
    const uint32_t n = 1u << engine::format_bpp(format);
    // A vector the engine knows nothing of: it reports no palette, so the vector is read.
    std::vector<ULONG> vector(n);
    // About a third of the entries are zero, so the 1-bit band sees both black and white; a
    // non-zero entry draws a second number from rng.
    for (auto& t : vector) t = rng() % 3 == 0 ? 0 : rng() & 0xFF;
    // Built by hand rather than through host::Xlate, so the engine holds no palette for it and the
    // conversion can only read pulXlate.
    XLATEOBJ raw{};
    raw.flXlate = XO_TABLE;
    raw.cEntries = n;
    raw.pulXlate = vector.data();
    host::Bitmap source = random_source(13, 3, format, rng);
    SCOPED_TRACE("format " + std::to_string(format));
    // 8-bit band: the entry is a grey level; 1-bit band: any non-zero entry is white.
    expect_conversion(context_with(), source, BMF_8BPP, &raw, [&](uint32_t p) { return uint8_t(vector[p]); });
    expect_conversion(context_with(), source, BMF_1BPP, &raw,
                      [&](uint32_t p) { return uint8_t(vector[p] ? 255 : 0); });
    // A vector shorter than the palette translates the indices past its end to 0.
    raw.cEntries = n / 2;
    // With cEntries at n/2 (1 for a 1-bit source), every index from n/2 up is expected to come out
    // as 0.
    expect_conversion(context_with(), source, BMF_8BPP, &raw,
                      [&](uint32_t p) { return uint8_t(p < n / 2 ? vector[p] : 0); });
    // No translation at all: an index is its own band value, as the engine would copy it.
    expect_conversion(context_with(), source, BMF_8BPP, nullptr, [](uint32_t p) { return uint8_t(p); });
    expect_conversion(context_with(), source, BMF_1BPP, nullptr,
                      [](uint32_t p) { return uint8_t(p ? 255 : 0); });
  }
}

TEST(ConvertToGrey, SixteenBitSources) {
  std::mt19937 rng(Seed + 2);
  SCOPED_TRACE("seed " + std::to_string(Seed + 2));
  // Widens a 5-bit field to 0..255 by scaling with 255/31 and truncating, e.g. 16 gives 4080 / 31
  // = 131.
  const auto five = [](uint32_t p, int shift) { return ((p >> shift) & 31) * 255 / 31; };
  host::Bitmap source = random_source(11, 4, BMF_16BPP, rng);
  // No masks from the engine: 5-5-5.
  expect_conversion(context_with(), source, BMF_8BPP, nullptr,
                    [&](uint32_t p) { return grey_model::luminance(five(p, 10), five(p, 5), five(p, 0)); });
  // A 1-bit band with a 16-bit source is still expected to give the adjusted luminance byte, not a
  // 0 or 255 as in the translation-vector test.
  expect_conversion(context_with(-40, 12), source, BMF_1BPP, nullptr,
                    [&](uint32_t p) { return grey_model::luminance(five(p, 10), five(p, 5), five(p, 0)); });

  expect_mask_cases(source, {{"5-6-5", 0xF800, 0x07E0, 0x001F},
                             {"5-5-5 given", 0x7C00, 0x03E0, 0x001F},
                             {"an empty red mask", 0, 0x07E0, 0x001F},
                             {"a mask above the pixel", 0xFF0000, 0x07E0, 0x001F},
                             {"scattered bits", 0x8421, 0x0F00, 0x00F0}});
}

TEST(ConvertToGrey, TwentyFourAndThirtyTwoBitSources) {
  std::mt19937 rng(Seed + 3);
  SCOPED_TRACE("seed " + std::to_string(Seed + 3));
  for (ULONG format : {BMF_24BPP, BMF_32BPP}) {
    host::Bitmap source = random_source(9, 3, format, rng);
    // Byte k of the little-endian pixel value, so byte 0 is the first byte in memory.
    const auto byte = [](uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; };
    SCOPED_TRACE("format " + std::to_string(format));
    // Red in byte 2, without masks or with the masks that say so.
    const auto red_last = [&](uint32_t p) { return grey_model::luminance(byte(p, 2), byte(p, 1), byte(p, 0)); };
    host::Xlate bgr = host::Xlate::bgr(host::TargetKind::Grey);
    expect_conversion(context_with(), source, BMF_8BPP, nullptr, red_last);
    expect_conversion(context_with(), source, BMF_8BPP, bgr.get(), red_last);
    // The same BGR masks with contrast 33 and brightness 7, so the adjustment is checked on a
    // masked path too.
    expect_conversion(context_with(33, 7), source, BMF_8BPP, bgr.get(), red_last);
    host::Xlate rgb = host::Xlate::rgb(host::TargetKind::Grey);
    expect_conversion(context_with(), source, BMF_8BPP, rgb.get(),
                      [&](uint32_t p) { return grey_model::luminance(byte(p, 0), byte(p, 1), byte(p, 2)); });

    expect_mask_cases(source, {{"green first", 0x00FF00, 0xFF0000, 0x0000FF},
                               {"ten bits each", 0x3FF00000, 0x000FFC00, 0x000003FF},
                               {"the top byte", 0xFF000000, 0x00FF0000, 0x0000FFFF},
                               {"an empty mask", 0, 0x00FF00, 0xFF}});
  }
}

// Worked values at 30/59/11 weights, truncated: red 255 gives 7650 / 100 = 76, green 150, blue 28.
// In 5-5-5, 0x7FFF widens each field to 255 and gives 255. 0x001F gives blue 255 and grey 28.
TEST(ConvertToGrey, KnownColoursGiveTheirGreys) {
  struct Case {
    const char* name;
    ULONG format;
    std::vector<uint8_t> bytes;
    uint8_t grey;
  } cases[] = {
      {"24-bit red", BMF_24BPP, {0, 0, 255}, 76},   {"24-bit green", BMF_24BPP, {0, 255, 0}, 150},
      {"24-bit blue", BMF_24BPP, {255, 0, 0}, 28},  {"24-bit white", BMF_24BPP, {255, 255, 255}, 255},
      {"5-5-5 white", BMF_16BPP, {0xFF, 0x7F}, 255}, {"5-5-5 blue", BMF_16BPP, {0x1F, 0x00}, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap source(1, 1, c.format);
    // The pixel bytes are stored in memory order; for 24-bit, blue comes first, so {0, 0, 255} is
    // red.
    std::copy(c.bytes.begin(), c.bytes.end(), source.row(0));
    host::Bitmap grey(1, 1, BMF_8BPP);
    const RipContext ctx = context_with();
    ASSERT_TRUE(ConvertToGrey(&ctx, grey.surface(), source.surface(), BMF_8BPP, nullptr));
    EXPECT_EQ(render_test::byte_at(grey, 0, 0), c.grey);
  }
}

TEST(ConvertToGrey, RefusesRunLengthSourcesAfterClearingTheTarget) {
  // RLE8 pairs are a count and a value; 0 followed by 1 is the end-of-bitmap escape.
  const uint8_t rle[] = {2, 7, 0, 1};  // two pixels of 7, end of bitmap
  // The engine takes a non-const bits pointer, hence the const_cast; the bytes are only read.
  HBITMAP handle = EngCreateBitmap(SIZEL{2, 1}, sizeof rle, BMF_8RLE, 0, const_cast<uint8_t*>(rle));
  ASSERT_NE(handle, nullptr);
  SURFOBJ* source = EngLockSurface(reinterpret_cast<HSURF>(handle));
  ASSERT_NE(source, nullptr);
  host::Bitmap grey(2, 1, BMF_8BPP);
  const RipContext ctx = context_with();
  EXPECT_FALSE(ConvertToGrey(&ctx, grey.surface(), source, BMF_8BPP, nullptr));
  // The target is still set to white (255) even though the conversion is refused.
  EXPECT_EQ(render_test::byte_at(grey, 0, 0), 255);
  // Unlocks before deleting, matching the lock taken on the handle.
  EngUnlockSurface(source);
  EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

}  // namespace

// The row kernel over every width up to a few wide steps, both byte orders, with the wider
// kernels as chosen at run time and with the portable loop alone; bytes past the row untouched.
TEST(ConvertToGrey, RowKernelMatchesTheWeightsAtEveryWidth) {
  std::mt19937 rng(Seed + 11);
  SCOPED_TRACE("seed " + std::to_string(Seed + 11));
  // The global switch runs every width first through the run-time choice of wider kernels and then
  // through the portable loop only.
  for (bool wide : {true, false}) {
    set_grey_row_kernels_enabled(wide);
    // Red at byte 0 or byte 2 of each pixel, and blue at the other end, at offset 2 - red.
    for (int red : {0, 2}) {
      for (LONG width = 0; width <= 100; ++width) {
        // The source has one spare byte past the last pixel. The grey row has eight guard bytes of
        // 0x5A, so any write past `width` shows up.
        std::vector<uint8_t> source(size_t(3 * width) + 1), grey(size_t(width) + 8, 0x5A);
        for (auto& b : source) b = uint8_t(rng());
        grey_row_24(source.data(), grey.data(), width, red, 2 - red);
        for (LONG x = 0; x < width; ++x) {
          const uint8_t* p = &source[size_t(3 * x)];
          ASSERT_EQ(grey[size_t(x)], grey_model::luminance(p[red], p[1], p[2 - red]))
              << "wide " << wide << " red at " << red << " width " << width << " pixel " << x;
        }
        for (size_t k = size_t(width); k < grey.size(); ++k) ASSERT_EQ(grey[k], 0x5A) << "past the row";
      }
    }
  }
  // The switch is global, so it is turned back on; otherwise tests that run later would use only
  // the portable loop.
  set_grey_row_kernels_enabled(true);
}
