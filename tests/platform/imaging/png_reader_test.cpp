// PNG files: files written by libpng's writer from known samples in every colour type, depth
// and interlacing, PngSuite, and libpng's own malformed files.
#include "imaging_fixture.h"
#include "test_files.h"

#include <cstdio>
#include <random>

namespace imaging_test {
namespace {

class PngReader : public ImagingTest {};

// 16-bit samples are rounded to nearest: 32768 gives (8355840 + 32767) / 65535 = 128. For depths
// 1, 2, 4 and 8 the division is exact, because 255 is a multiple of 1, 3, 15 and 255; for example,
// depth 2 value 1 gives 85.
uint32_t widen(uint16_t v, int depth) {
  if (depth == 16) return (uint32_t(v) * 255 + 32767) / 65535;
  return uint32_t(v) * 255 / ((1u << depth) - 1);
}

// What a pixel of the spec should decode to, and the bitmap format it should decode into.
uint32_t expected_pixel(const PngSpec& s, size_t i) {
  // Samples per pixel: 1 for grey (0) and palette (3), 2 for grey with alpha (4), 3 for RGB (2), 4
  // for RGBA (6).
  int channels = s.colour_type == 0 || s.colour_type == 3 ? 1 : s.colour_type == 4 ? 2 : s.colour_type == 2 ? 3 : 4;
  const uint16_t* v = &s.samples[i * channels];
  if (s.colour_type == 3) {
    // Indices past the end of palette_alpha are opaque. With {0, 128}, index 0 is transparent,
    // index 1 is half transparent, and index 2 and up are opaque.
    uint32_t a = v[0] < s.palette_alpha.size() ? s.palette_alpha[v[0]] : 255;
    return a << 24 | s.palette[v[0]];
  }
  bool grey = s.colour_type == 0 || s.colour_type == 4;
  uint32_t r = widen(v[0], s.depth), g = grey ? r : widen(v[1], s.depth), b = grey ? r : widen(v[2], s.depth);
  uint32_t a = 255;
  if (s.colour_type == 4 || s.colour_type == 6) a = widen(v[channels - 1], s.depth);
  // The transparent colour is compared against the raw samples before widening; a match sets only
  // alpha to 0 and keeps r, g and b.
  if (!s.transparent.empty()) {
    bool match = grey ? v[0] == s.transparent[0]
                      : v[0] == s.transparent[0] && v[1] == s.transparent[1] && v[2] == s.transparent[2];
    if (match) a = 0;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

TEST_F(PngReader, EveryColourTypeDepthAndInterlacing) {
  struct Kind {
    int colour_type, depth;
    bool transparency;
  } kinds[] = {{0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, false}, {0, 16, false}, {0, 8, true},
               {0, 16, true}, {2, 8, false}, {2, 16, false}, {2, 8, true},  {3, 1, false}, {3, 2, true},
               {3, 4, false}, {3, 8, true},  {4, 8, false}, {4, 16, false}, {6, 8, false}, {6, 16, false}};
  // The fixed seed gives the same samples on every run, so a failing pixel can be reproduced.
  std::mt19937 random(7);
  for (const auto& k : kinds) {
    for (bool interlaced : {false, true}) {
      PngSpec s{.width = 13, .height = 11, .colour_type = k.colour_type, .depth = k.depth, .interlaced = interlaced};
      int channels = k.colour_type == 0 || k.colour_type == 3 ? 1 : k.colour_type == 4 ? 2 : k.colour_type == 2 ? 3 : 4;
      // Palette indices stop at 4 (depth 1 gives 1, depth 8 gives 4), so the palette has at most
      // five entries. Other types use the full range, e.g. 65535 at depth 16.
      uint32_t top = k.colour_type == 3 ? std::min(1u << k.depth, 5u) - 1 : (1u << k.depth) - 1;
      for (size_t i = 0; i < size_t(s.width) * s.height * channels; ++i) s.samples.push_back(uint16_t(random() % (top + 1)));
      if (k.colour_type == 3) {
        // One entry for each index from 0 to top, so every sample names a defined colour.
        for (uint32_t i = 0; i <= top; ++i) s.palette.push_back(random() & 0xffffff);
        if (k.transparency) s.palette_alpha = {0, 128};
      } else if (k.transparency) {
        // Taking the first pixel's colour makes sure at least one pixel matches it.
        s.transparent.assign(s.samples.begin(), s.samples.begin() + channels);  // the first pixel's colour
      }
      char name[16];
      // For example, type 2, depth 16, interlaced gives "t2d16i"; the longest name fits in the 16
      // bytes.
      std::snprintf(name, sizeof name, "t%dd%d%c", k.colour_type, k.depth, interlaced ? 'i' : 'n');
      Picture p;
      ASSERT_EQ(load(write_scratch(name, png_file(s)), p), Ok) << name;
      PixelFormat format = 0;
      GdipGetImagePixelFormat(p.bitmap, &format);
      // Palette files stay 8bppIndexed even with palette alpha; other types with tRNS need an
      // alpha format.
      bool alpha = k.colour_type == 4 || k.colour_type == 6 || (k.transparency && k.colour_type != 3);
      EXPECT_EQ(format, k.colour_type == 3 ? PixelFormat8bppIndexed : alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB) << name;
      Pixels px = read_argb(p.bitmap);
      ASSERT_EQ(px.argb.size(), size_t(s.width) * s.height) << name;
      // PNG is lossless, so each pixel must match exactly, with no tolerance.
      for (size_t i = 0; i < px.argb.size(); ++i)
        ASSERT_EQ(px.argb[i], expected_pixel(s, i)) << name << " pixel " << i;
    }
  }
}

TEST_F(PngReader, ResolutionFromPhysicalChunk) {
  // 11811 pixels per metre times 0.0254 gives 299.9994, within 0.01 of 300 dots per inch.
  PngSpec s{.colour_type = 0, .depth = 8, .samples = {0}, .ppm = 11811};
  Picture with, without;
  ASSERT_EQ(load(write_scratch("phys.png", png_file(s)), with), Ok);
  s.ppm = 0;
  ASSERT_EQ(load(write_scratch("nophys.png", png_file(s)), without), Ok);
  REAL x = 0, none = -1;
  GdipGetImageHorizontalResolution(with.bitmap, &x);
  GdipGetImageVerticalResolution(without.bitmap, &none);
  EXPECT_NEAR(x, 300.0, 0.01);
  EXPECT_EQ(none, 0.0f);
}

TEST_F(PngReader, SuiteDecodesAndInterlacedFilesMatchTheirPlainTwins) {
  const auto dir = data_dir() / "png";
  int decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Files whose names start with 'x' are the damaged ones; the next test checks them.
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    Picture p;
    ASSERT_EQ(load(entry.path(), p), Ok) << name;
    ++decoded;
    // Each interlaced "basi" file must decode to the same pixels as its "basn" twin.
    if (name.rfind("basi", 0) == 0) {
      Picture twin;
      std::string plain = name;
      plain.replace(0, 4, "basn");
      ASSERT_EQ(load(dir / plain, twin), Ok) << name;
      EXPECT_EQ(read_argb(p.bitmap).argb, read_argb(twin.bitmap).argb) << name;
    }
  }
  // Pins the number of decodable files, so a file lost from or added to the folder fails the test.
  EXPECT_EQ(decoded, 161);
}

TEST_F(PngReader, DamagedFilesAreRefused) {
  // A damaged signature is no PNG at all; everything else is a damaged PNG.
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "png")) {
    std::string name = entry.path().filename().string();
    if (name[0] != 'x') continue;
    Picture p;
    Status expected = name.rfind("xs", 0) == 0 || name == "xcrn0g04.png" || name == "xlfn0g04.png" ? UnknownImageFormat : GenericError;
    EXPECT_EQ(load(entry.path(), p), expected) << name;
    // A refused file leaves no bitmap behind for Picture to dispose of.
    EXPECT_EQ(p.bitmap, nullptr) << name;
  }
  for (const char* folder : {"crashers", "badpal"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "png-libpng" / folder)) {
      std::string name = entry.path().filename().string();
      Picture p;
      // Every other file in these folders must be refused with GenericError.
      Status s = load(entry.path(), p);
      // Empty ancillary chunks only earn warnings: the picture itself is sound.
      EXPECT_EQ(s, name == "empty_ancillary_chunks.png" ? Ok : GenericError) << folder << "/" << name;
    }
  }
}

}  // namespace
}  // namespace imaging_test
