// Fonts made from the bytes of a font file, with a glyph matrix, and glyph strings placed glyph
// by glyph: the transformed glyphs against FreeType's own outline box, the font's transform,
// requests that give no font, and glyphs drawn where their origins say.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/font_config.h"
#include "glyph_pixels.h"
#include "platform/host/host.h"

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
using glyph_pixels::Pixels;

// The bytes of the file the project's font configuration gives for Arial (Liberation Sans).
Bytes liberation_sans() {
  engine::FontFile file;
  // Asks the configuration for the regular, upright Arial at weight 400 and gives null when
  // nothing resolves, so each test stops at its ASSERT_TRUE(bytes) instead of reading a missing
  // file.
  if (!engine::resolve_font(u"Arial", 400, false, file)) return nullptr;
  std::ifstream in(file.path, std::ios::binary);
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An unreadable or missing path leaves the vector empty, which is also reported as null.
  return bytes->empty() ? nullptr : bytes;
}

// Builds a font from the raw bytes and a 2x2 matrix in pixels per em. m[0], m[1] is where the em
// across goes and m[2], m[3] is where the em up goes. m must hold at least four values.
host::Font program_font(const Bytes& bytes, std::vector<double> m) {
  host::FontSpec spec;
  spec.program = bytes;
  spec.has_matrix = true;
  for (int i = 0; i < 4; ++i) spec.matrix[i] = m[i];
  return host::Font(spec);
}

using glyph_pixels::bits_of;
using glyph_pixels::ink_of;

// A rectangle in device pixels with y growing downward. As the tests fill it, right and bottom lie
// one past the last inked column and row.
struct Box {
  double left, top, right, bottom;
};

// The device box of a glyph under the matrix, computed apart from the engine: the outline in
// font units, each point taken through the matrix in double precision, and FreeType's exact box
// of the curves.
Box outline_box(const Bytes& bytes, FT_UInt glyph, const std::vector<double>& m) {
  // On any FreeType failure the zero box is returned, so a comparison against it fails rather than
  // passing.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Box box{0, 0, 0, 0};
  if (FT_Init_FreeType(&lib)) return box;
  // FT_LOAD_NO_SCALE keeps the points in font design units, so the only scaling is the test's own
  // matrix.
  if (!FT_New_Memory_Face(lib, bytes->data(), FT_Long(bytes->size()), 0, &face) &&
      !FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE)) {
    FT_Outline& o = face->glyph->outline;
    double u = face->units_per_EM;
    for (int i = 0; i < o.n_points; ++i) {
      // Dividing by units per em turns design units into ems, which the matrix maps to pixels.
      double x = o.points[i].x / u, y = o.points[i].y / u;
      // Device y down; FreeType's box is taken y up, so y is negated back below.
      o.points[i].x = std::lround((m[0] * x + m[2] * y) * 64);
      // Points are stored in 26.6 fixed point (times 64). For the upright case with E = 400, a
      // point 0.7 em above the baseline has device y = -280 and is stored as 280 * 64 = 17920, y
      // up.
      o.points[i].y = std::lround(-(m[1] * x + m[3] * y) * 64);
    }
    FT_BBox b;
    // FT_Outline_Get_BBox bounds the curves themselves, not just their control points, so bulges
    // between points count.
    FT_Outline_Get_BBox(&o, &b);
    // Negating and swapping the y extremes turns the y-up box back into device y: yMax gives the
    // top.
    box = Box{b.xMin / 64.0, -b.yMax / 64.0, b.xMax / 64.0, -b.yMin / 64.0};
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return box;
}

TEST(TextProgram, TransformedGlyphsFillTheOutlineBoxUnderTheMatrix) {
  Bytes bytes = liberation_sans();
  ASSERT_TRUE(bytes) << "the font configuration's Liberation Sans cannot be read";
  // Glyphs are 400 pixels per em, large enough that a one-pixel tolerance is a tight check.
  constexpr double E = 400;
  struct Case {
    const char* name;
    std::vector<double> m;
  };
  // Each matrix is {across x, across y, up x, up y}. The up vector's y is negative because device
  // y grows downward. "turned 90 degrees" sends the baseline straight up and the em up vector to
  // the left.
  const Case cases[] = {
      {"upright", {E, 0, 0, -E}},
      {"turned 90 degrees", {0, -E, -E, 0}},
      {"mirrored", {-E, 0, 0, -E}},
      {"skewed", {E, 0, 0.35 * E, -E}},
      {"stretched and turned", {0.6 * E, 0.3 * E, 0.5 * E, -0.9 * E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Font font = program_font(bytes, c.m);
    ASSERT_TRUE(font);
    host::GlyphString s(font, u"Rg", POINTL{0, 0});
    ASSERT_EQ(s.get()->cGlyphs, 2u);
    for (ULONG i = 0; i < 2; ++i) {
      // The handle is passed to FreeType as a glyph index, so this test relies on the engine's
      // handles being glyph indices.
      HGLYPH hg = s.get()->pgp[i].hg;
      const GLYPHBITS* gb = bits_of(font.get(), hg);
      ASSERT_NE(gb, nullptr);
      Pixels ink = ink_of(gb);
      ASSERT_FALSE(ink.empty());
      long left = std::numeric_limits<long>::max(), top = left, right = std::numeric_limits<long>::min(), bottom = right;
      // Right and bottom take x + 1 and y + 1 so that the ink box has exclusive edges like the
      // FreeType box.
      for (auto [x, y] : ink) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
      Box want = outline_box(bytes, FT_UInt(hg), c.m);
      // One pixel of slack covers edge pixels that the rasteriser may or may not ink.
      EXPECT_NEAR(left, want.left, 1.0);
      EXPECT_NEAR(top, want.top, 1.0);
      EXPECT_NEAR(right, want.right, 1.0);
      EXPECT_NEAR(bottom, want.bottom, 1.0);
    }
  }
}

TEST(TextProgram, TransformTakesTheEmUpVectorToTheMatrixAndAdvancesFollowTheBaseline) {
  Bytes bytes = liberation_sans();
  ASSERT_TRUE(bytes);
  // An upright 50-pixel em, a quarter turn with a non-integer size, and a general matrix with skew
  // and unequal scales.
  const std::vector<double> matrices[] = {{50, 0, 0, -50}, {0, -33.3, -33.3, 0}, {40, 10, 12.5, -61.25}};
  for (const auto& m : matrices) {
    host::Font font = program_font(bytes, m);
    ASSERT_TRUE(font);
    const IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    ASSERT_NE(ifi, nullptr);
    POINTL em{0, ifi->fwdUnitsPerEm};
    POINTFIX up{};
    // XF_LTOFX yields 28.4 fixed point (1/16 pixel), so the expected value is the matrix entry
    // times 16. For example, -61.25 gives -980.
    ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.get()), XF_LTOFX, 1, &em, &up));
    EXPECT_EQ(up.x, std::lround(m[2] * 16));
    EXPECT_EQ(up.y, std::lround(m[3] * 16));
    POINTL across{ifi->fwdUnitsPerEm, 0};
    POINTFIX base{};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.get()), XF_LTOFX, 1, &across, &base));
    EXPECT_EQ(base.x, std::lround(m[0] * 16));
    EXPECT_EQ(base.y, std::lround(m[1] * 16));

    // A laid-out string steps along (m0, m1) by the design advance: 'l' is 455 of 2048 units
    // in Liberation Sans.
    host::GlyphString s(font, u"ll", POINTL{100, 100});
    // One 'l' advance is 455/2048, about 0.222 em. With the 50-pixel matrix, the second 'l' sits
    // near x = 100 + 11.1.
    double step = 455.0 / 2048;
    EXPECT_NEAR(s.get()->pgp[1].ptl.x - 100, m[0] * step, 1.0);
    EXPECT_NEAR(s.get()->pgp[1].ptl.y - 100, m[1] * step, 1.0);
  }
}

TEST(TextProgram, BytesWithoutMatrixRenderAsTheFaceByName) {
  Bytes bytes = liberation_sans();
  ASSERT_TRUE(bytes);
  host::FontSpec by_name;
  by_name.family = u"Arial";
  // A fractional size and a 30-degree angle make both paths agree on rounding and rotation, not
  // just on whole sizes.
  by_name.em_pixels = 83.3;
  by_name.angle_degrees = 30;
  host::FontSpec by_bytes = by_name;
  by_bytes.family = u"Courier New";  // not used with bytes
  by_bytes.program = bytes;
  host::Font a(by_name), b(by_bytes);
  ASSERT_TRUE(a && b);
  host::GlyphString sa(a, u"Rag", POINTL{0, 0}), sb(b, u"Rag", POINTL{0, 0});
  for (ULONG i = 0; i < 3; ++i) {
    EXPECT_EQ(sa.get()->pgp[i].ptl.x, sb.get()->pgp[i].ptl.x);
    EXPECT_EQ(sa.get()->pgp[i].ptl.y, sb.get()->pgp[i].ptl.y);
    // Each pair of glyphs must ink exactly the same pixels, not just similar ones.
    EXPECT_EQ(ink_of(bits_of(a.get(), sa.get()->pgp[i].hg)), ink_of(bits_of(b.get(), sb.get()->pgp[i].hg)));
  }
}

TEST(TextProgram, RequestsThatCannotBeRealisedGiveNoFont) {
  Bytes bytes = liberation_sans();
  ASSERT_TRUE(bytes);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The first matrix has determinant 10 * 40 - 20 * 20 = 0.
  const std::vector<double> bad[] = {
      {10, 20, 20, 40},                          // singular
      {0, 0, 0, 0},
      {nan, 0, 0, -10},
      {inf, 0, 0, -10},
      {10, 0, 0, -(engine::kMaxEmPixels + 1)},   // em up vector too long
      {engine::kMaxEmPixels, 10, 0, -10},        // em across vector too long
  };
  for (const auto& m : bad) EXPECT_FALSE(program_font(bytes, m)) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
  // The limit is inclusive: exactly kMaxEmPixels on both vectors is accepted. The last bad case,
  // by contrast, has an across vector of length sqrt(kMaxEmPixels² + 100), which is just over the
  // limit.
  EXPECT_TRUE(program_font(bytes, {engine::kMaxEmPixels, 0, 0, -engine::kMaxEmPixels}));

  // 4096 bytes of one repeated value, which is not a font.
  auto garbage = std::make_shared<std::vector<uint8_t>>(4096, uint8_t(0x5A));
  EXPECT_FALSE(program_font(garbage, {10, 0, 0, -10}));
  EXPECT_FALSE(program_font(std::make_shared<std::vector<uint8_t>>(), {10, 0, 0, -10}));
  // Only the first 64 bytes: the header and part of the table directory, with no table data.
  auto cut = std::make_shared<std::vector<uint8_t>>(bytes->begin(), bytes->begin() + 64);
  EXPECT_FALSE(program_font(cut, {10, 0, 0, -10}));

  // Without a matrix, the size comes from em_pixels, and the face index is checked against the
  // file.
  host::FontSpec spec;
  spec.program = bytes;
  spec.em_pixels = 20;
  spec.face_index = 3;  // the file has one face
  EXPECT_FALSE(host::Font(spec));
  spec.face_index = -1;
  EXPECT_FALSE(host::Font(spec));
}

TEST(TextProgram, GlyphStringsPlaceEachGlyphAtItsOrigin) {
  Bytes bytes = liberation_sans();
  ASSERT_TRUE(bytes);
  host::Font font = program_font(bytes, {30, 0, 8, -30});
  ASSERT_TRUE(font);
  // This string is laid out only to learn the handles of 'A' and 'g'.
  host::GlyphString laid(font, u"Ag", POINTL{0, 0});
  HGLYPH a = laid.get()->pgp[0].hg, g = laid.get()->pgp[1].hg;
  // A handle far beyond the font's glyphs, which the test expects to draw nothing.
  const HGLYPH out_of_range = 60000;
  const std::vector<POINTL> origins{{10, 40}, {45, 33}, {70, 20}, {-3, 5}};
  // Each handle is paired with the origin at the same position, so both lists must have the same
  // length.
  host::GlyphString s = host::GlyphString::from_glyphs(font, {a, g, out_of_range, a}, origins);
  ASSERT_TRUE(s.get());
  EXPECT_EQ(s.get()->cGlyphs, 4u);
  // No text is recorded, because the string was built from glyphs rather than characters.
  EXPECT_EQ(s.get()->pwszOrg, nullptr);

  // The expected page: each glyph's bitmap at its origin, the unknown glyph nowhere.
  const LONG w = 96, h = 64;
  Pixels want;
  long left = w, top = h, right = -w, bottom = -h;
  // Index 2, the unknown glyph, is skipped, and index 3 repeats 'A' at another origin.
  for (size_t i : {0u, 1u, 3u}) {
    for (auto [x, y] : ink_of(bits_of(font.get(), i == 1 ? g : a))) {
      long px = x + origins[i].x, py = y + origins[i].y;
      left = std::min(left, px), top = std::min(top, py), right = std::max(right, px + 1), bottom = std::max(bottom, py + 1);
      // Bounds take every ink pixel, but only pixels inside the 96x64 band can be drawn. The glyph
      // at (-3, 5) hangs off the left edge.
      if (px >= 0 && px < w && py >= 0 && py < h) want.insert({px, py});
    }
  }
  const RECTL& bg = s.get()->rclBkGround;
  // The background may be larger than the ink, but it must contain all of it.
  EXPECT_LE(bg.left, left);
  EXPECT_LE(bg.top, top);
  EXPECT_GE(bg.right, right);
  EXPECT_GE(bg.bottom, bottom);

  host::Bitmap band(w, h, BMF_8BPP);
  // The band starts white, so any pixel set to 0 must have come from the text.
  for (LONG y = 0; y < h; ++y) std::fill_n(band.row(y), w, uint8_t(0xFF));
  host::Brush ink = host::Brush::solid(0x00);
  POINTL org{0, 0};
  ASSERT_TRUE(EngTextOut(band.surface(), s.get(), font.get(), nullptr, nullptr, nullptr, ink.get(), nullptr, &org, 0x0D0D));
  Pixels got;
  // Every pixel must be either black ink or the untouched 0xFF; anything in between fails the
  // test.
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x)
      if (band.row(y)[x] == 0) got.insert({x, y});
      else EXPECT_EQ(band.row(y)[x], 0xFF);
  EXPECT_EQ(got, want);
  // This guards against a vacuous pass where nothing was expected and nothing was drawn.
  EXPECT_FALSE(want.empty());

  // No glyphs: the empty background and nothing drawn.
  host::GlyphString none = host::GlyphString::from_glyphs(font, {}, {});
  ASSERT_TRUE(none.get());
  EXPECT_EQ(none.bounds().left, none.bounds().right);
  EXPECT_TRUE(EngTextOut(band.surface(), none.get(), font.get(), nullptr, nullptr, nullptr, ink.get(), nullptr, &org, 0x0D0D));
  // One glyph with no origin gives no string.
  EXPECT_FALSE(host::GlyphString::from_glyphs(font, {a}, {}).get());
}

}  // namespace
