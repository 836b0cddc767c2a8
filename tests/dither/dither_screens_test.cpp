// What the screens print: tone, agreement with a per-pixel model, seamless bands and tiles.

#include <algorithm>
#include <cstdlib>
#include <random>

#include "dither_module.h"
#include "test_surfaces.h"

namespace dither_test {
namespace {

using dither::kFormat1bpp;
using dither::kFormat8bpp;

constexpr DWORD kScreens[] = {DITH_SCREEN_BLUE_NOISE, DITH_SCREEN_BAYER};

// A dot is a cleared bit, the form both conversions in the tone test are expected to write.
int count_dots(TestSurface& dst) {
  int dots = 0;
  for (int32_t y = 0; y < dst.height(); ++y)
    for (int32_t x = 0; x < dst.width(); ++x) dots += dst.bit(x, y) ? 0 : 1;
  return dots;
}

// Grey g must put dots on (255 - g) / 255 of the pixels of one whole matrix, within one pixel.
void expect_share(int dots, int pixels, int grey) {
  // Both sides are scaled by 255 to stay in integers. For side 16 and grey 128 the exact count is
  // 256 * 127 / 255, about 127.5: 127 dots differ by 127 and 128 dots by 128, both within 255,
  // while 126 differs by 382 and fails.
  const int exact_times_255 = pixels * (255 - grey);
  EXPECT_LE(std::abs(dots * 255 - exact_times_255), 255) << "grey " << grey << ": " << dots << " dots";
  // The ends are exact: white prints nothing and black prints every pixel.
  if (grey == 255) {
    EXPECT_EQ(dots, 0);
  }
  if (grey == 0) {
    EXPECT_EQ(dots, pixels);
  }
}

TEST(DitherTone, EveryGreyLevelPrintsItsShareOfEachMatrix) {
  std::mt19937 rng(4);
  for (DWORD screen : kScreens) {
    SCOPED_TRACE(screen == DITH_SCREEN_BAYER ? "bayer" : "blue noise");
    const DITH_PARAMS block16 = params(screen);
    for (int32_t side : {16, 32, 64}) {
      const DITH_PARAMS block = params(screen, static_cast<DWORD>(side));
      TestSurface grey(kFormat8bpp, side, side), dots(kFormat1bpp, side, side);
      for (int g = 0; g < 256; ++g) {
        grey.fill_rows(static_cast<uint8_t>(g));
        // Any phase: one whole period of the screen is covered either way.
        const POINTL phase{static_cast<LONG>(rng() % 5000) - 2500, static_cast<LONG>(rng() % 5000) - 2500};
        const POINTL origin{0, 0};
        const RECTL rect{0, 0, side, side};
        // Refilled with white before each conversion, so dots from the previous grey are not
        // counted.
        dots.fill_rows(0xFF);
        ASSERT_TRUE(module().convert_ex(&block, dots.so(), grey.so(), &phase, &origin, 1, &rect));
        expect_share(count_dots(dots), side * side, g);
        if (side == 16) {
          dots.fill_rows(0xFF);
          // convert is checked only at side 16 and takes its phase reduced to 0..15; & 15 also
          // folds negatives, so -2500 becomes 12.
          const POINTL reduced{phase.x & 15, phase.y & 15};
          ASSERT_TRUE(module().convert(&block16, dots.so(), grey.so(), &reduced));
          expect_share(count_dots(dots), side * side, g);
        }
      }
    }
  }
}

// The model: destination pixel (x, y) inside the clipped rectangle is a dot where the table's
// threshold at page (phase + (x, y)) exceeds its source grey; every other byte stays.
void model_convert(const Table& table, TestSurface& dst, TestSurface& src, POINTL phase, POINTL origin,
                   bool dot_is_zero, RECTL rect) {
  for (int64_t y = rect.top; y < rect.bottom; ++y) {
    for (int64_t x = rect.left; x < rect.right; ++x) {
      // The source pixel is the rectangle-relative position shifted by origin: with rect.left 4
      // and origin.x 2, destination x 6 reads source column 4.
      const int64_t sx = x - rect.left + origin.x, sy = y - rect.top + origin.y;
      // Pixels off either surface are skipped; this is how a rectangle hanging off the destination
      // or reading past the source is clipped.
      if (x < 0 || y < 0 || x >= dst.width() || y >= dst.height()) continue;
      if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
      // The threshold is read at page position phase + (x, y) and wrapped by Table::at, so equal
      // page positions get equal thresholds in any band. A dot needs threshold > grey, so grey 255
      // never dots.
      const bool dot = table.at(phase.x + x, phase.y + y) > src.grey(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
      // With dot_is_zero a dot is written as 0, otherwise as 1.
      dst.set_bit(static_cast<int32_t>(x), static_cast<int32_t>(y), dot != dot_is_zero);
    }
  }
}

TEST(DitherModel, ConversionsMatchThePerPixelModel) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Odd rounds test convert_ex and even rounds test convert.
    const bool extended = round % 2 == 1;
    const DWORD screen = kScreens[pick(0, 1)];
    const DWORD matrix = extended ? std::array<DWORD, 4>{0, 16, 32, 64}[pick(0, 3)] : 16;
    const DITH_PARAMS block = params(screen, matrix);
    const Table table = table_for(block);
    ASSERT_GT(table.side, 0);

    const int w = pick(1, 90), h = pick(1, 12);
    // In about a quarter of the convert rounds the source size differs, and the model then clips
    // to the smaller width and height.
    const bool same_size = extended || pick(0, 3) != 0;
    const int sw = same_size ? w : pick(1, 90), sh = same_size ? h : pick(1, 12);
    const int padding = pick(0, 5);
    const bool bottom_up = pick(0, 1) == 1;
    TestSurface dst(kFormat1bpp, w, h, padding, bottom_up), expected(kFormat1bpp, w, h, padding, bottom_up);
    TestSurface src(kFormat8bpp, sw, sh, pick(0, 5), pick(0, 1) == 1);
    // Random destination bits, so every bit outside the converted region must also come back
    // unchanged.
    dst.fill_random(rng);
    src.fill_random(rng);
    expected.copy_from(dst);

    if (!extended) {
      const POINTL phase{pick(-40, 40), pick(-40, 40)};
      ASSERT_TRUE(module().convert(&block, dst.so(), src.so(), &phase));
      // convert is modelled with its phase reduced by & 15 (-3 becomes 13), zero origin, dots as
      // zero bits and the overlap of both surfaces.
      const POINTL reduced{phase.x & 15, phase.y & 15};
      model_convert(table, expected, src, reduced, {0, 0}, true, {0, 0, std::min(w, sw), std::min(h, sh)});
    } else {
      // Phases within 256 of the LONG limit test wrapping into the table at extreme page
      // coordinates; the model computes them in int64_t.
      const LONG far = pick(0, 1) ? 0x7FFFFF00 : -0x7FFFFF00;
      const POINTL phase{pick(0, 2) == 0 ? far : pick(-3000, 3000), pick(-3000, 3000)};
      const POINTL origin{pick(-10, 20), pick(-4, 6)};
      // The rectangle may start left of or above the surface, run past it, or be empty or
      // inverted; the model's clipping decides what must be written.
      const RECTL rect{pick(-10, w), pick(-3, h), pick(-5, w + 10), pick(-2, h + 3)};
      const bool dot_is_zero = pick(0, 1) == 1;
      ASSERT_TRUE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin,
                                      dot_is_zero ? DITH_SENSE_DOT_IS_ZERO : DITH_SENSE_DOT_IS_ONE, &rect));
      model_convert(table, expected, src, phase, origin, dot_is_zero, rect);
    }
    ASSERT_EQ(dst.storage(), expected.storage()) << "w " << w << " h " << h << " matrix " << matrix;
  }
}

// A grey page with every level and some texture.
void paint_page(TestSurface& page) {
  for (int32_t y = 0; y < page.height(); ++y)
    for (int32_t x = 0; x < page.width(); ++x)
      page.row(y)[x] = static_cast<uint8_t>((x * 255 / page.width() + (x * y) % 7) & 0xFF);
}

// Copies the page's pixels from (x0, y0) into a band surface of the band's size.
void cut(TestSurface& page, TestSurface& band, int32_t x0, int32_t y0) {
  // Takes band.height() rows from page row y0 and band.width() bytes from column x0, so the band
  // must fit inside the page.
  for (int32_t y = 0; y < band.height(); ++y) std::copy_n(page.row(y0 + y) + x0, band.width(), band.row(y));
}

void expect_same_dots(TestSurface& whole, TestSurface& part, int32_t x0, int32_t y0) {
  for (int32_t y = 0; y < part.height(); ++y)
    for (int32_t x = 0; x < part.width(); ++x)
      ASSERT_EQ(part.bit(x, y), whole.bit(x0 + x, y0 + y)) << "page pixel " << x0 + x << "," << y0 + y;
}

// Bands and tiles of a page, each converted on its own with its page phase, print exactly what
// the page converted at once prints.
TEST(DitherSeams, BandsAndTilesJoinWithoutASeam) {
  constexpr int32_t kW = 203, kH = 77;
  // The cuts at 37 and 120 and at 29 and 50 are not multiples of 16, so most bands and tiles start
  // partway through a screen period.
  const int32_t xs[] = {0, 37, 120, kW}, ys[] = {0, 29, 50, kH};
  for (DWORD screen : kScreens) {
    const DITH_PARAMS block = params(screen);
    TestSurface page(kFormat8bpp, kW, kH), whole(kFormat1bpp, kW, kH), whole_ex(kFormat1bpp, kW, kH);
    paint_page(page);
    // page_origin serves as the whole page's convert_ex phase, so the tiles below must take it
    // plus their own offset.
    const POINTL zero{0, 0}, page_origin{1000, 3000};
    const RECTL all{0, 0, kW, kH};
    ASSERT_TRUE(module().convert(&block, whole.so(), page.so(), &zero));
    ASSERT_TRUE(module().convert_ex(&block, whole_ex.so(), page.so(), &page_origin, &zero, 1, &all));
    for (int i = 0; i + 1 < 4; ++i) {
      for (int j = 0; j + 1 < 4; ++j) {
        const int32_t w = xs[i + 1] - xs[i], h = ys[j + 1] - ys[j];
        TestSurface grey(kFormat8bpp, w, h), band(kFormat1bpp, w, h), tile(kFormat1bpp, w, h);
        cut(page, grey, xs[i], ys[j]);
        // Reduced modulo 16 as convert takes it: the band at column 120 gets phase 8 and so
        // continues the whole page's pattern there.
        const POINTL reduced{xs[i] % 16, ys[j] % 16};
        ASSERT_TRUE(module().convert(&block, band.so(), grey.so(), &reduced));
        expect_same_dots(whole, band, xs[i], ys[j]);
        // convert_ex takes the page position unreduced: the tile at (37, 29) gets phase (1037,
        // 3029).
        const POINTL on_page{page_origin.x + xs[i], page_origin.y + ys[j]};
        const RECTL rect{0, 0, w, h};
        ASSERT_TRUE(module().convert_ex(&block, tile.so(), grey.so(), &on_page, &zero, 1, &rect));
        expect_same_dots(whole_ex, tile, xs[i], ys[j]);
      }
    }
  }
}

TEST(DitherBrush, PatternIsTheScreenOfAUniformGrey) {
  for (DWORD screen : kScreens) {
    const DITH_PARAMS block = params(screen);
    for (int g : {0, 1, 64, 128, 200, 254, 255}) {
      // Four bytes past the pattern, all filled with 0x77, catch any write beyond
      // DITH_BRUSH_BYTES.
      BYTE brush[DITH_BRUSH_BYTES + 4];
      std::fill(std::begin(brush), std::end(brush), 0x77);
      ASSERT_TRUE(module().get_brush(&block, static_cast<BYTE>(g), brush, DITH_BRUSH_BYTES));
      TestSurface grey(kFormat8bpp, 16, 16), dots(kFormat1bpp, 16, 16);
      grey.fill_rows(static_cast<uint8_t>(g));
      const POINTL zero{0, 0};
      ASSERT_TRUE(module().convert(&block, dots.so(), grey.so(), &zero));
      for (int y = 0; y < 16; ++y) {
        // Each brush row is 4 bytes: the 16 pixels in two bytes, equal to the converted row, then
        // two zero bytes.
        EXPECT_EQ(brush[y * 4], dots.row(y)[0]);
        EXPECT_EQ(brush[y * 4 + 1], dots.row(y)[1]);
        EXPECT_EQ(brush[y * 4 + 2], 0);
        EXPECT_EQ(brush[y * 4 + 3], 0);
      }
      EXPECT_EQ(brush[DITH_BRUSH_BYTES], 0x77) << "written past the pattern";
    }
  }
}

// Smallest toroidal distance, squared, between the pixels of the table where `pick` holds.
int closest_pair(const Table& table, bool (*pick)(uint8_t)) {
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < table.side; ++y)
    for (int x = 0; x < table.side; ++x)
      if (pick(table.t[static_cast<size_t>(y) * table.side + x])) points.emplace_back(x, y);
  // side * side is larger than any toroidal squared distance, which is at most half of it.
  int best = table.side * table.side;
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      int dx = std::abs(points[i].first - points[j].first), dy = std::abs(points[i].second - points[j].second);
      // The table tiles the page, so a gap longer than half the side is shorter the other way
      // round: at side 64, dx 60 counts as 4.
      dx = std::min(dx, table.side - dx), dy = std::min(dy, table.side - dy);
      best = std::min(best, dx * dx + dy * dy);
    }
  }
  // Fewer than two points gives 0, which fails the at-least-4 checks below.
  return points.size() < 2 ? 0 : best;
}

// The sparse dots of light greys, and the sparse holes of dark ones, are spread apart rather
// than clumped; a white-noise screen of the same density puts neighbours side by side.
TEST(DitherBlueNoise, SparseDotsAndHolesAreSpreadApart) {
  const Table blue = table_for(params(DITH_SCREEN_BLUE_NOISE, 64));
  ASSERT_EQ(blue.side, 64);
  // Thresholds above 240 are the dots of the lightest greys and those of 15 or less the holes of
  // the darkest. A squared distance of at least 4 means no two of them touch, even diagonally.
  EXPECT_GE(closest_pair(blue, [](uint8_t t) { return t > 240; }), 4);
  EXPECT_GE(closest_pair(blue, [](uint8_t t) { return t <= 15; }), 4);
  const Table bayer = table_for(params(DITH_SCREEN_BAYER, 64));
  // The blue-noise table must not match the Bayer one of the same side.
  EXPECT_NE(blue.t, bayer.t);
}

}  // namespace
}  // namespace dither_test
