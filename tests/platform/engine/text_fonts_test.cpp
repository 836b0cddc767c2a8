// Fonts by name through the platform's own configuration, their metrics and transform, and the
// advance widths of laid-out text against the font file's own tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/font_config.h"
#include "platform/host/host.h"
#include "truetype_file.h"

namespace {

// Where fonts-liberation2 (scripts/deps.sh) installs the faces the configuration maps to.
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";

// 10 points at 600 dots per inch, 72 points to the inch: 83.33 pixels to the em.
constexpr double kTenPointsAt600 = 10 * 600 / 72.0;

// dpwszFamilyName is a byte offset from the start of the metrics to the UTF-16 family name; with
// no metrics the result is empty.
std::u16string family_of(FONTOBJ* fo) {
  IFIMETRICS* m = FONTOBJ_pifi(fo);
  if (!m) return u"";
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(m) + m->dpwszFamilyName);
}

host::Font font_of(const std::u16string& family, double em, double angle = 0, int weight = 400, bool italic = false) {
  host::FontSpec spec;
  spec.family = family;
  spec.em_pixels = em;
  spec.angle_degrees = angle;
  spec.weight = weight;
  spec.italic = italic;
  return host::Font(spec);
}

// One resolution case: the family, weight and italic asked for, the file expected under
// kLiberation, and the family name the built font reports.
struct Resolution {
  const char* name;
  std::u16string family;
  int weight;
  bool italic;
  const char* file;
  std::u16string face_family;
};

TEST(TextFonts, NamesResolveToLiberationFacesAndUnknownNamesToTheDefault) {
  const Resolution cases[] = {
      {"arial", u"Arial", 400, false, "LiberationSans-Regular.ttf", u"Liberation Sans"},
      {"arial_bold", u"Arial", 700, false, "LiberationSans-Bold.ttf", u"Liberation Sans"},
      {"times", u"Times New Roman", 400, false, "LiberationSerif-Regular.ttf", u"Liberation Serif"},
      {"times_italic", u"Times New Roman", 400, true, "LiberationSerif-Italic.ttf", u"Liberation Serif"},
      {"courier", u"Courier New", 400, false, "LiberationMono-Regular.ttf", u"Liberation Mono"},
      {"courier_bold_italic", u"Courier New", 700, true, "LiberationMono-BoldItalic.ttf", u"Liberation Mono"},
      // Installed on many machines, but not part of the platform's configuration.
      {"dejavu", u"DejaVu Sans", 400, false, "LiberationSans-Regular.ttf", u"Liberation Sans"},
      {"unknown", u"No Such Family 123", 400, false, "LiberationSans-Regular.ttf", u"Liberation Sans"},
      {"unknown_bold", u"No Such Family 123", 700, false, "LiberationSans-Bold.ttf", u"Liberation Sans"},
      {"empty", u"", 400, false, "LiberationSans-Regular.ttf", u"Liberation Sans"},
      {"weight_unset", u"Arial", 0, false, "LiberationSans-Regular.ttf", u"Liberation Sans"},
      {"weight_beyond_range", u"Arial", 5000, false, "LiberationSans-Bold.ttf", u"Liberation Sans"},
  };
  // Each case is checked twice: resolve_font's path, and the family a Font built from the same
  // request reports, so both routes agree on the face.
  for (const Resolution& c : cases) {
    SCOPED_TRACE(c.name);
    engine::FontFile file;
    ASSERT_TRUE(engine::resolve_font(c.family, c.weight, c.italic, file));
    EXPECT_EQ(file.path, kLiberation + c.file);
    host::Font font = font_of(c.family, 50, 0, c.weight, c.italic);
    ASSERT_TRUE(font);
    EXPECT_EQ(family_of(font.get()), c.face_family);
  }
}

TEST(TextFonts, TheConfigurationIsThePlatformsOwnFoundBesideTheLibraryOrByOverride) {
  // The loaded configuration must be a fonts/fonts.conf and never one from /etc/fonts.
  std::string loaded = engine::font_config_path();
  ASSERT_FALSE(loaded.empty());
  EXPECT_NE(loaded.find("fonts/fonts.conf"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("/etc/fonts"), std::string::npos) << loaded;

  // The variable is saved so the test can restore it exactly, unset if it was unset.
  const char* saved = std::getenv("WINPLATFORM_FONTCONFIG");
  std::string saved_value = saved ? saved : "";
  unsetenv("WINPLATFORM_FONTCONFIG");
  // With no override, the configuration is found under share/winplatform.
  std::string beside = engine::locate_font_config();
  EXPECT_NE(beside.find("share/winplatform/fonts/fonts.conf"), std::string::npos) << beside;
  std::string own = ::testing::TempDir() + "text_fonts_override.conf";
  // A minimal file, written only so the override path exists.
  std::ofstream(own) << "<fontconfig/>\n";
  setenv("WINPLATFORM_FONTCONFIG", own.c_str(), 1);
  EXPECT_EQ(engine::locate_font_config(), own);
  // A wrong override finds nothing rather than quietly falling back.
  setenv("WINPLATFORM_FONTCONFIG", (own + ".missing").c_str(), 1);
  EXPECT_EQ(engine::locate_font_config(), "");
  if (saved) setenv("WINPLATFORM_FONTCONFIG", saved_value.c_str(), 1);
  else unsetenv("WINPLATFORM_FONTCONFIG");
  std::remove(own.c_str());
}

TEST(TextFonts, MetricsComeFromTheFace) {
  // The font file is read independently, as the reference for the engine's metrics.
  testsupport::TrueTypeFile file(kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_TRUE(file.ok());
  host::Font font = font_of(u"Arial", kTenPointsAt600);
  ASSERT_TRUE(font);
  IFIMETRICS* m = FONTOBJ_pifi(font.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fwdUnitsPerEm, file.units_per_em());
  EXPECT_GE(m->cjThis, sizeof(IFIMETRICS));
  EXPECT_GT(m->fwdWinAscender, 0);
  EXPECT_GT(m->fwdWinDescender, 0);
  EXPECT_EQ(m->usWinWeight, 400);
  // Both bits are masked: the font must be TrueType and not a device font.
  EXPECT_EQ(font.get()->flFontType & (FO_TYPE_TRUETYPE | FO_TYPE_DEVICE), ULONG(FO_TYPE_TRUETYPE));
}

// The font's transform takes (0, units per em) to the em's up vector in 1/16 pixels.
TEST(TextFonts, TheTransformGivesTheEmVectorWithTheRotation) {
  const double em = kTenPointsAt600;
  for (double angle : {0.0, 30.0, 90.0, 180.0, 270.0, -45.0}) {
    SCOPED_TRACE(angle);
    host::Font font = font_of(u"Arial", em, angle);
    ASSERT_TRUE(font);
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font.get());
    ASSERT_NE(xo, nullptr);
    // The em's up vector in font units; XF_LTOFX returns 28.4 fixed point, 16 steps to the pixel.
    POINTL up{0, FONTOBJ_pifi(font.get())->fwdUnitsPerEm};
    POINTFIX v{};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &up, &v));
    double a = angle * M_PI / 180;
    // Device y runs down: at 0 degrees v = (0, -1333.3), at 90 degrees (-1333.3, 0), for em 83.33;
    // the tolerance is 1/16 pixel.
    EXPECT_NEAR(v.x, -16 * em * std::sin(a), 1.0);
    EXPECT_NEAR(v.y, -16 * em * std::cos(a), 1.0);
  }
}

// Advance widths: the design advance of the file's hmtx table scaled to the em rounded to
// whole pixels (83 at 10 points and 600 dots per inch), rounded, halves up.
int expected_advance(const testsupport::TrueTypeFile& file, char16_t c, int ppem) {
  // floor(x + 0.5) rounds halves up: 1024 of 2048 units at 83 pixels gives 41.5, hence 42.
  return int(std::floor(double(file.advance_of(c)) * ppem / file.units_per_em() + 0.5));
}

TEST(TextFonts, ArialAtTenPointsHasTheAdvanceWidthsOfLiberationSans) {
  struct Face {
    std::u16string family;
    const char* file;
  } faces[] = {{u"Arial", "LiberationSans-Regular.ttf"}, {u"Times New Roman", "LiberationSerif-Regular.ttf"},
               {u"Courier New", "LiberationMono-Regular.ttf"}};
  const std::u16string text = u"The quick brown fox jumps over the lazy dog. WAVY 0123456789 (fi) \"%&@!?\"";
  for (const Face& f : faces) {
    SCOPED_TRACE(f.file);
    testsupport::TrueTypeFile file(kLiberation + f.file);
    ASSERT_TRUE(file.ok());
    host::Font font = font_of(f.family, kTenPointsAt600);
    ASSERT_TRUE(font);
    host::GlyphString s(font, text, POINTL{300, 400});
    STROBJ* so = s.get();
    ASSERT_NE(so, nullptr);
    // One glyph per UTF-16 unit, so "fi" stays two glyphs.
    ASSERT_EQ(so->cGlyphs, text.size());
    // Each advance is rounded on its own before it is added, so rounding error adds up glyph by
    // glyph rather than once over the line.
    LONG pen = 300;
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(so->pgp[i].hg, file.glyph_of(text[i])) << "glyph " << i;
      EXPECT_EQ(so->pgp[i].ptl.x, pen) << "glyph " << i;
      EXPECT_EQ(so->pgp[i].ptl.y, 400) << "glyph " << i;
      // 83 is kTenPointsAt600 rounded to whole pixels.
      pen += expected_advance(file, text[i], 83);
    }
  }
}

TEST(TextFonts, SizesOutOfRangeGiveNoFont) {
  // Zero, negative, NaN, infinite, far too large, twice the maximum and vanishingly small sizes
  // all fail.
  for (double em : {0.0, -12.0, std::nan(""), double(INFINITY), 1e9, engine::kMaxEmPixels * 2, 1e-6}) {
    SCOPED_TRACE(em);
    host::Font font = font_of(u"Arial", em);
    EXPECT_FALSE(font);
    EXPECT_EQ(font.get(), nullptr);
    // A string built on a failed font is also null.
    host::GlyphString s(font, u"abc", POINTL{0, 0});
    EXPECT_EQ(s.get(), nullptr);
  }
  // The maximum itself and half a pixel are accepted.
  EXPECT_TRUE(font_of(u"Arial", engine::kMaxEmPixels));
  EXPECT_TRUE(font_of(u"Arial", 0.5));
}

TEST(TextFonts, ObjectsTheEngineDidNotMakeAreRefused) {
  // Zero-filled, so it was never made by the engine.
  FONTOBJ foreign{};
  EXPECT_EQ(FONTOBJ_pifi(nullptr), nullptr);
  EXPECT_EQ(FONTOBJ_pifi(&foreign), nullptr);
  EXPECT_EQ(FONTOBJ_pxoGetXform(&foreign), nullptr);
  HGLYPH hg = 1;
  // Set non-null beforehand so the test sees the call clear it.
  PVOID out = &foreign;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&foreign, FO_GLYPHBITS, 1, &hg, &out), 0u);
  EXPECT_EQ(out, nullptr);
}

TEST(TextFonts, DeviceFontsHaveMetricsAndPositionsButNoGlyphBits) {
  host::FontSpec spec;
  spec.em_pixels = 50;
  spec.device = true;
  host::Font font(spec);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font.get()->flFontType & FO_TYPE_DEVICE);
  EXPECT_NE(FONTOBJ_pifi(font.get()), nullptr);
  EXPECT_NE(FONTOBJ_pxoGetXform(font.get()), nullptr);
  host::GlyphString s(font, u"Hi", POINTL{10, 60});
  ASSERT_NE(s.get(), nullptr);
  ASSERT_EQ(s.get()->cGlyphs, 2u);
  EXPECT_GT(s.get()->pgp[1].ptl.x, 10);
  // Device glyphs carry no glyph data.
  EXPECT_EQ(s.get()->pgp[0].pgdf, nullptr);
  HGLYPH hg = s.get()->pgp[0].hg;
  PVOID out = nullptr;
  // Asking for a device glyph's bits returns no glyphs.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, &out), 0u);
}

}  // namespace
