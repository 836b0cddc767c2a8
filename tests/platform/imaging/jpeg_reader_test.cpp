// JPEG files: pictures compressed here from known flat blocks, the Go test pictures against
// Go's own decodes, and files the reader must refuse.
#include "imaging_fixture.h"
#include "test_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace imaging_test {
namespace {

class JpegReader : public ImagingTest {};

int channel_difference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
  return worst;
}

uint32_t block_mean(const Pixels& p, uint32_t x, uint32_t y) {
  uint32_t mean = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t sum = 0;
    for (uint32_t v : {p.at(x, y), p.at(x + 1, y), p.at(x, y + 1), p.at(x + 1, y + 1)}) sum += (v >> shift) & 0xff;
    mean |= (sum + 2) / 4 << shift;
  }
  return mean;
}

// Four 8 x 8 blocks of flat colour, so that quality 100 gives them back within a step or two.
JpegSpec quadrants(int components, bool progressive, const uint8_t (&colours)[4][4]) {
  JpegSpec s{.width = 16, .height = 16, .components = components, .progressive = progressive};
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      for (int c = 0; c < components; ++c) s.samples.push_back(colours[(y / 8) * 2 + x / 8][c]);
  return s;
}

TEST_F(JpegReader, ColourGreyAndCmykPictures) {
  const uint8_t rgb[4][4] = {{200, 30, 40}, {10, 180, 60}, {20, 40, 220}, {250, 250, 250}};
  const uint8_t ink[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 255, 0}, {0, 0, 0, 128}};  // C, M, Y, K
  struct Case {
    const char* name;
    int components;
    bool progressive;
    const uint8_t (*colours)[4];
    PixelFormat format;
  } cases[] = {{"baseline colour", 3, false, rgb, PixelFormat24bppRGB},
               {"progressive colour", 3, true, rgb, PixelFormat24bppRGB},
               {"grey", 1, false, rgb, PixelFormat8bppIndexed},
               {"progressive grey", 1, true, rgb, PixelFormat8bppIndexed},
               {"Adobe CMYK", 4, false, ink, PixelFormat24bppRGB}};
  for (const auto& c : cases) {
    const uint8_t(&colours)[4][4] = *reinterpret_cast<const uint8_t(*)[4][4]>(c.colours);
    Picture p;
    ASSERT_EQ(load(write_scratch("q.jpg", jpeg_file(quadrants(c.components, c.progressive, colours))), p), Ok) << c.name;
    PixelFormat format = 0;
    GdipGetImagePixelFormat(p.bitmap, &format);
    EXPECT_EQ(format, c.format) << c.name;
    Pixels px = read_argb(p.bitmap);
    for (int q = 0; q < 4; ++q) {
      const uint8_t* v = colours[q];
      uint32_t want;
      if (c.components == 1) want = uint32_t(v[0]) * 0x010101u;
      else if (c.components == 3) want = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | v[2];
      else {
        auto paper = [&](int i) { return uint32_t((255 - v[i]) * (255 - v[3]) + 127) / 255; };
        want = paper(0) << 16 | paper(1) << 8 | paper(2);
      }
      uint32_t got = px.at(4 + 8 * (q % 2), 4 + 8 * (q / 2));
      EXPECT_EQ(got >> 24, 0xffu) << c.name;
      EXPECT_LE(channel_difference(got, want), 2) << c.name << " quadrant " << q << std::hex << ": " << got << " for " << want;
    }
  }
}

TEST_F(JpegReader, ResolutionFromDensity) {
  struct Case {
    int unit, density;
    float dpi;
  } cases[] = {{1, 300, 300.0f}, {2, 100, 254.0f}, {0, 1, 0.0f}};
  for (const auto& c : cases) {
    JpegSpec s{.components = 1, .samples = std::vector<uint8_t>(64, 128), .density_unit = c.unit,
               .x_density = c.density, .y_density = c.density};
    Picture p;
    ASSERT_EQ(load(write_scratch("dpi.jpg", jpeg_file(s)), p), Ok);
    REAL x = -1;
    GdipGetImageHorizontalResolution(p.bitmap, &x);
    EXPECT_NEAR(x, c.dpi, 0.01) << "unit " << c.unit;
  }
}

// Go's decoder rounds differently and upsamples subsampled components by repeating them where
// libjpeg interpolates, so the pictures are compared by the means of their 2 x 2 blocks: those
// agree within a few steps on average, and none is far off.
TEST_F(JpegReader, GoPicturesMatchGoDecodes) {
  const auto dir = data_dir() / "jpeg" / "go";
  for (const auto& entry : std::filesystem::directory_iterator(dir / "reference")) {
    std::string stem = entry.path().stem().string();
    Picture ours, theirs;
    ASSERT_EQ(load(dir / (stem + ".jpeg"), ours), Ok) << stem;
    ASSERT_EQ(load(entry.path(), theirs), Ok) << stem;
    Pixels a = read_argb(ours.bitmap), b = read_argb(theirs.bitmap);
    ASSERT_EQ(a.width, b.width) << stem;
    ASSERT_EQ(a.height, b.height) << stem;
    double total = 0;
    int worst = 0, blocks = 0;
    for (uint32_t y = 0; y + 1 < a.height; y += 2) {
      for (uint32_t x = 0; x + 1 < a.width; x += 2, ++blocks) {
        int d = channel_difference(block_mean(a, x, y), block_mean(b, x, y));
        total += d, worst = std::max(worst, d);
      }
    }
    // The RGB file halves green and blue in both directions, where interpolation and repetition
    // part most (decoded by repetition, it matches Go's pixels exactly).
    bool halved = stem == "video-001.rgb";
    EXPECT_LE(total / blocks, halved ? 7.0 : 2.0) << stem;
    EXPECT_LE(worst, halved ? 70 : 40) << stem;
  }
}

TEST_F(JpegReader, EveryCorpusFileDecodesExceptTwelveBitSamples) {
  for (const char* folder : {"go", "ijg"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "jpeg" / folder)) {
      auto ext = entry.path().extension();
      if (ext != ".jpeg" && ext != ".jpg") continue;
      Picture p;
      bool twelve = entry.path().filename() == "monkey12.jpg";
      EXPECT_EQ(load(entry.path(), p), twelve ? UnknownImageFormat : Ok) << entry.path();
    }
  }
}

TEST_F(JpegReader, DamagedFilesAreRefusedOrFilledWithoutHarm) {
  std::ifstream in(data_dir() / "jpeg" / "go" / "video-001.progressive.jpeg", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  for (size_t n : {size_t(3), size_t(20), bytes.size() / 3, bytes.size() - 2}) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
    Picture p;
    Status s = load(write_scratch("cut.jpg", cut), p);
    // Before the frame header there is no picture; after it, libjpeg fills what is missing.
    EXPECT_EQ(s, n < 100 ? GenericError : Ok) << n << " bytes";
    if (s == Ok) read_argb(p.bitmap);
  }
}

}  // namespace
}  // namespace imaging_test
