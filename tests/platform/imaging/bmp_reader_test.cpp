// Windows bitmap files: hand-made files whose pixels are known, the bitmap suite against its
// reference renderings, and damaged files.
#include "imaging_fixture.h"
#include "test_files.h"

#include <fstream>
#include <map>
#include <set>

namespace imaging_test {
namespace {

// Tests the bitmap loader three ways. First, files built from a BmpSpec by bmp_file are written to
// a scratch path and loaded, and their decoded ARGB pixels and pixel format are compared with
// colours worked out by hand. Second, the suite folders g, b and q under the data directory are
// loaded: some files are compared against digests of reference renderings, and others are checked
// only for their load status. Third, truncated or damaged files must fail with GenericError or
// UnknownImageFormat and leave no bitmap behind. decode and opaque shorten the hand-made cases,
// and reference_digests reads the digest table once per test.
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;

// Loads the spec's file, checks the decoded pixel format and returns the pixels top-down. Failures
// are EXPECTs, not ASSERTs, so one bad case does not stop the remaining cases of its test.
Pixels decode(const std::string& name, const BmpSpec& spec, PixelFormat expected_format) {
  Picture p;
  EXPECT_EQ(load(write_scratch(name, bmp_file(spec)), p), Ok) << name;
  // On a failed load the bitmap is null, and the empty Pixels returned here makes the caller's
  // comparison fail instead of reading through a null bitmap.
  if (!p.bitmap) return {};
  PixelFormat format = 0;
  EXPECT_EQ(GdipGetImagePixelFormat(p.bitmap, &format), Ok);
  EXPECT_EQ(format, expected_format) << name;
  return read_argb(p.bitmap);
}

// Expected colours are written as 0xRRGGBB. Every decoded format without alpha reads back with
// alpha 0xff, so the alpha byte is ORed into each entry here.
std::vector<uint32_t> opaque(std::vector<uint32_t> rgb) {
  for (auto& c : rgb) c |= 0xff000000u;
  return rgb;
}

class BmpReader : public ImagingTest {};

TEST_F(BmpReader, PaletteDepthsRowOrderAndPadding) {
  // 1 bit, 3 x 2, bottom-up: the first stored row is the bottom one.
  BmpSpec one{.width = 3, .height = 2, .bits = 1, .palette = {kRed, kBlue}, .pixels = {0xa0, 0, 0, 0, 0x40, 0, 0, 0}};
  // Each 1-bit row of three pixels is padded to four bytes. The first stored row, 0xa0, gives
  // indices 1,0,1, which is blue, red, blue at the bottom. The second, 0x40, gives 0,1,0, which is
  // red, blue, red at the top. Read top-down, that is red, blue, red, blue, red, blue.
  EXPECT_EQ(decode("one.bmp", one, PixelFormat1bppIndexed).argb, opaque({kRed, kBlue, kRed, kBlue, kRed, kBlue}));
  // 2 bits widen to a 4-bit indexed bitmap.
  BmpSpec two{.width = 4, .height = 1, .bits = 2, .palette = {kRed, kGreen, kBlue, kWhite}, .pixels = {0x1b, 0, 0, 0}};
  // 0x1b splits into the 2-bit indices 0,1,2,3, so the row reads red, green, blue, white in table
  // order.
  EXPECT_EQ(decode("two.bmp", two, PixelFormat4bppIndexed).argb, opaque({kRed, kGreen, kBlue, kWhite}));
  // 4 bits with a three-entry table, top-down.
  BmpSpec four{.width = 3, .height = -2, .bits = 4, .colours_used = 3, .palette = {kRed, kGreen, kBlue},
               .pixels = {0x01, 0x20, 0, 0, 0x22, 0x10, 0, 0}};
  // With a negative height, the first stored row is the top. Row 0x01,0x20 gives nibbles 0,1,2 and
  // row 0x22,0x10 gives 2,2,1; the fourth nibble of each row is padding.
  EXPECT_EQ(decode("four.bmp", four, PixelFormat4bppIndexed).argb, opaque({kRed, kGreen, kBlue, kBlue, kBlue, kGreen}));
  // 8 bits, OS/2 header with three-byte table entries.
  BmpSpec os2{.header_size = 12, .width = 2, .height = 1, .bits = 8, .palette = {kRed, kGreen}, .pixels = {1, 0, 0, 0}};
  // A 12-byte header has no colours-used field, so the file carries a full 256-entry table for 8
  // bits. Only entries 0 and 1 are real colours; the rest are zeros.
  os2.palette.resize(256);
  EXPECT_EQ(decode("os2.bmp", os2, PixelFormat8bppIndexed).argb, opaque({kGreen, kRed}));
}

TEST_F(BmpReader, DirectColourAndBitFields) {
  // 24 bits, width 1 so every row is padded to four bytes.
  BmpSpec rgb{.width = 1, .height = 2, .bits = 24, .pixels = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0}};
  // Bytes are stored blue, green, red. The first stored row is the bottom one, so 04 05 06 from
  // the second stored row is the top pixel 0x060504.
  EXPECT_EQ(decode("rgb.bmp", rgb, PixelFormat24bppRGB).argb, opaque({0x060504, 0x030201}));
  // 32 bits without masks: the fourth byte is not alpha.
  BmpSpec x32{.width = 1, .height = 1, .bits = 32, .pixels = {0x10, 0x20, 0x30, 0x00}};
  EXPECT_EQ(decode("x32.bmp", x32, PixelFormat32bppRGB).argb, opaque({0x302010}));
  // 16 bits without masks are 5-5-5; 31 widens to 255.
  BmpSpec x555{.width = 2, .height = 1, .bits = 16, .pixels = {0x1f, 0x7c, 0x00, 0x00}};
  // The little-endian value 0x7c1f has red 31, green 0 and blue 31, which decodes to 0xff00ff. The
  // second pixel is zero and decodes to black.
  EXPECT_EQ(decode("555.bmp", x555, PixelFormat24bppRGB).argb, opaque({0xff00ff, 0x000000}));
  // 5-6-5 masks after a 40-byte header; 0x0400 is green 32 of 63, which rounds to 130.
  BmpSpec x565{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f},
               .pixels = {0x00, 0x04, 0x00, 0xf8}};
  EXPECT_EQ(decode("565.bmp", x565, PixelFormat24bppRGB).argb, opaque({0x008200, 0xff0000}));
  // Alpha from a 124-byte header's mask, and from alpha bit-field compression.
  BmpSpec v5{.header_size = 124, .width = 1, .height = 1, .bits = 32, .compression = 3,
             .masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}, .pixels = {0x30, 0x20, 0x10, 0x80}};
  // The stored dword 0x80102030 is split by the four masks into alpha 0x80, red 0x10, green 0x20
  // and blue 0x30. Alpha is kept, so opaque() is not applied here.
  EXPECT_EQ(decode("v5.bmp", v5, PixelFormat32bppARGB).argb, std::vector<uint32_t>{0x80102030});
  BmpSpec abf{.width = 1, .height = 1, .bits = 16, .compression = 6, .masks = {0x0f00, 0x00f0, 0x000f, 0xf000},
              .pixels = {0x5a, 0x3f}};
  // 0x3f5a splits into alpha 3, red f, green 5 and blue a. Each 4-bit field widens by repeating
  // the nibble (times 17), giving 0x33, 0xff, 0x55 and 0xaa.
  EXPECT_EQ(decode("abf.bmp", abf, PixelFormat32bppARGB).argb, std::vector<uint32_t>{0x33ff55aa});
}

TEST_F(BmpReader, RunLengthStreams) {
  // RLE8, 4 x 3 from the bottom row up: a run, end of line, a literal group of three (padded),
  // end of line, a delta two pixels right, a run, end of picture. Pixels never set keep index 0.
  BmpSpec rle8{.width = 4, .height = 3, .bits = 8, .compression = 1, .colours_used = 4,
               .palette = {kWhite, kRed, kGreen, kBlue},
               .pixels = {2, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1}};
  // Trace: the bottom row is a run of 2 of index 1 (red red), then end of line, so white white.
  // The middle row is the literal 1,2,3 (red green blue), then the pad byte and end of line, so
  // white. The top row starts with a delta 2 right, then a run of 2 of index 3 (blue blue).
  EXPECT_EQ(decode("rle8.bmp", rle8, PixelFormat8bppIndexed).argb,
            opaque({kWhite, kWhite, kBlue, kBlue, kRed, kGreen, kBlue, kWhite, kRed, kRed, kWhite, kWhite}));
  // RLE4, 6 x 1: a run alternating two nibbles, then a literal group of three.
  BmpSpec rle4{.width = 6, .height = 1, .bits = 4, .compression = 2, .colours_used = 4, .palette = {kWhite, kRed, kGreen, kBlue},
               .pixels = {3, 0x12, 0, 3, 0x30, 0x20, 0, 1}};
  // The run of 3 from byte 0x12 gives nibbles 1,2,1 (red green red). The literal of 3 reads
  // nibbles 3,0,2 from 0x30 and 0x20 (blue white green), and the two bytes already keep the stream
  // word-aligned.
  EXPECT_EQ(decode("rle4.bmp", rle4, PixelFormat4bppIndexed).argb, opaque({kRed, kGreen, kRed, kBlue, kWhite, kGreen}));
}

TEST_F(BmpReader, ResolutionFromPixelsPerMetre) {
  // 3937 pixels per metre times 0.0254 metres per inch is about 99.9998, which is close to 100
  // dots per inch. A vertical density of zero must be reported as zero.
  BmpSpec spec{.width = 1, .height = 1, .bits = 24, .ppm_x = 3937, .ppm_y = 0, .pixels = {0, 0, 0, 0}};
  Picture p;
  ASSERT_EQ(load(write_scratch("dpi.bmp", bmp_file(spec)), p), Ok);
  REAL x = -1, y = -1;
  ASSERT_EQ(GdipGetImageHorizontalResolution(p.bitmap, &x), Ok);
  ASSERT_EQ(GdipGetImageVerticalResolution(p.bitmap, &y), Ok);
  EXPECT_NEAR(x, 100.0, 0.01);
  EXPECT_EQ(y, 0.0f);
}

// Every proper prefix of two valid files, from empty up to one byte short, must be refused with no
// bitmap. The whole file is never loaded here because n stops before bytes.size().
TEST_F(BmpReader, EveryTruncationIsRefused) {
  BmpSpec rle8{.width = 4, .height = 3, .bits = 8, .compression = 1, .colours_used = 4,
               .palette = {kWhite, kRed, kGreen, kBlue},
               .pixels = {2, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1}};
  BmpSpec plain{.width = 3, .height = 2, .bits = 24, .pixels = std::vector<uint8_t>(24, 7)};
  for (const auto& bytes : {bmp_file(rle8), bmp_file(plain)}) {
    for (size_t n = 0; n < bytes.size(); ++n) {
      // This is the first n bytes of the file, so n == 0 writes an empty scratch file.
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
      Picture p;
      Status s = load(write_scratch("cut.bmp", cut), p);
      EXPECT_TRUE(s == GenericError || s == UnknownImageFormat) << n << " bytes: status " << s;
      EXPECT_EQ(p.bitmap, nullptr);
    }
  }
}

TEST_F(BmpReader, DamagedHeadersAndStreams) {
  // Each case is one defect in an otherwise well-formed file. For example, "delta past the
  // picture" is the delta 0,2 with dx 0 and dy 2 in a one-row picture, and "run past the row" is a
  // run of 3 in a row 2 pixels wide.
  struct Case {
    const char* name;
    BmpSpec spec;
    Status expected;
  } cases[] = {
      {"run past the row", {.width = 2, .height = 1, .bits = 8, .compression = 1, .colours_used = 1, .palette = {kRed}, .pixels = {3, 0, 0, 1}}, GenericError},
      {"delta past the picture", {.width = 2, .height = 1, .bits = 8, .compression = 1, .colours_used = 1, .palette = {kRed}, .pixels = {0, 2, 0, 2, 1, 0, 0, 1}}, GenericError},
      {"no end of picture", {.width = 2, .height = 1, .bits = 8, .compression = 1, .colours_used = 1, .palette = {kRed}, .pixels = {2, 0}}, GenericError},
      {"index past the table", {.width = 1, .height = 1, .bits = 8, .colours_used = 2, .palette = {kRed, kBlue}, .pixels = {2, 0, 0, 0}}, GenericError},
      {"mask not contiguous", {.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0xf00f, 0x0f0, 0}, .pixels = {0, 0, 0, 0}}, GenericError},
      {"masks overlap", {.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0xff0, 0x0ff, 0}, .pixels = {0, 0, 0, 0}}, GenericError},
      {"bit count 7", {.width = 1, .height = 1, .bits = 7, .pixels = {0, 0, 0, 0}}, GenericError},
      {"zero height", {.width = 1, .height = 0, .bits = 24}, GenericError},
      {"embedded PNG", {.width = 1, .height = 1, .bits = 0, .compression = 5, .pixels = {0, 0, 0, 0}}, UnknownImageFormat},
  };
  // The same scratch name is rewritten for each case, so each load sees only that case's bytes.
  for (auto& c : cases) {
    Picture p;
    EXPECT_EQ(load(write_scratch("bad.bmp", bmp_file(c.spec)), p), c.expected) << c.name;
    EXPECT_EQ(p.bitmap, nullptr) << c.name;
  }
}

// The reference renderings' digests (see reference_digests.cpp), by reference name.
struct ReferenceDigest {
  // Size of the reference rendering, compared against the decoded picture's size.
  uint32_t width = 0, height = 0;
  // Parsed from the file's hexadecimal text and compared with picture_digest of the decoded
  // pixels.
  uint64_t digest = 0;
};

// Reads one entry per whitespace-separated group: name, width, height and a hex digest. Reading
// stops at the first group that does not parse, and a repeated name keeps its last entry. A
// missing file gives an empty map after a failed EXPECT, and the first lookup then fails its
// ASSERT.
std::map<std::string, ReferenceDigest> reference_digests() {
  std::map<std::string, ReferenceDigest> out;
  std::ifstream in(data_dir() / "bmp" / "reference-digests.txt");
  EXPECT_TRUE(in) << "reference-digests.txt is missing";
  std::string name, digest;
  ReferenceDigest d;
  while (in >> name >> d.width >> d.height >> digest) {
    // std::stoull with base 16 throws if the text does not start with a hexadecimal number.
    d.digest = std::stoull(digest, nullptr, 16);
    out[name] = d;
  }
  return out;
}

// The suite's pictures against its reference renderings: same size, and the same colours
// wherever a pixel is not fully transparent.
TEST_F(BmpReader, SuiteMatchesReferenceRenderings) {
  const auto refs = reference_digests();
  const auto bmp = data_dir() / "bmp";
  // Several files may share one reference, e.g. the OS/2, RLE, top-down, v4 and v5 variants of
  // pal8 must all decode to the pixels of pal8.png.
  const std::pair<const char*, const char*> pairs[] = {
      {"g/pal1.bmp", "pal1.png"}, {"g/pal1wb.bmp", "pal1.png"}, {"g/pal1bg.bmp", "pal1bg.png"},
      {"g/pal4.bmp", "pal4.png"}, {"g/pal4rle.bmp", "pal4.png"}, {"g/pal4gs.bmp", "pal4gs.png"},
      {"g/pal8.bmp", "pal8.png"}, {"g/pal8-0.bmp", "pal8.png"}, {"g/pal8os2.bmp", "pal8.png"},
      {"g/pal8rle.bmp", "pal8.png"}, {"g/pal8topdown.bmp", "pal8.png"}, {"g/pal8v4.bmp", "pal8.png"},
      {"g/pal8v5.bmp", "pal8.png"}, {"g/pal8gs.bmp", "pal8gs.png"}, {"g/pal8w124.bmp", "pal8w124.png"},
      {"g/pal8w125.bmp", "pal8w125.png"}, {"g/pal8w126.bmp", "pal8w126.png"},
      {"g/rgb16.bmp", "rgb16.png"}, {"g/rgb16bfdef.bmp", "rgb16.png"}, {"g/rgb16-565.bmp", "rgb16-565.png"},
      {"g/rgb16-565pal.bmp", "rgb16-565.png"}, {"g/rgb24.bmp", "rgb24.png"}, {"g/rgb24pal.bmp", "rgb24.png"},
      {"g/rgb32.bmp", "rgb24.png"}, {"g/rgb32bf.bmp", "rgb24.png"}, {"g/rgb32bfdef.bmp", "rgb24.png"},
      {"b/rgb16-880.bmp", "rgb16-880.png"},
      {"q/pal2.bmp", "pal2.png"}, {"q/pal2color.bmp", "pal2color.png"}, {"q/pal8os2v2.bmp", "pal8.png"},
      {"q/pal8rletrns.bmp", "pal8rletrns-0.png"}, {"q/pal4rletrns.bmp", "pal4rletrns-0.png"},
      {"q/pal8rlecut.bmp", "pal8rlecut-0.png"}, {"q/pal4rlecut.bmp", "pal4rlecut-0.png"},
      {"q/rgb16-231.bmp", "rgb16-231.png"}, {"q/rgb16-3103.bmp", "rgb16-3103.png"},
      {"q/rgb32-7187.bmp", "rgb32-7187.png"}, {"q/rgba16-4444.bmp", "rgba16-4444.png"},
      {"q/rgba16-5551.bmp", "rgba16-5551.png"}, {"q/rgba16-1924.bmp", "rgba16-1924.png"},
      {"q/rgba32-1.bmp", "rgba32.png"}, {"q/rgba32-2.bmp", "rgba32.png"}, {"q/rgba32abf.bmp", "rgba32.png"},
      {"q/rgba32-1010102.bmp", "rgba32-1010102.png"}, {"q/rgba32-61754.bmp", "rgba32-61754.png"},
      {"q/rgba32-81284.bmp", "rgba32-81284.png"},
  };
  for (auto& [file, reference] : pairs) {
    auto ref = refs.find(reference);
    // ASSERT stops the test at the first reference with no digest, because dereferencing end()
    // below would be undefined.
    ASSERT_NE(ref, refs.end()) << "no digest for " << reference;
    Picture p;
    ASSERT_EQ(load(bmp / file, p), Ok) << file;
    Pixels pixels = read_argb(p.bitmap);
    EXPECT_EQ(pixels.width, ref->second.width) << file;
    EXPECT_EQ(pixels.height, ref->second.height) << file;
    EXPECT_EQ(picture_digest(pixels), ref->second.digest) << file << " differs from " << reference;
  }
}

// Only the status is checked, for every entry of the folder, whatever its name. Iteration order is
// unspecified, so each failure names its path.
TEST_F(BmpReader, EveryGoodSuiteFileDecodes) {
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "bmp" / "g")) {
    Picture p;
    EXPECT_EQ(load(entry.path(), p), Ok) << entry.path();
  }
}

TEST_F(BmpReader, BadSuiteFilesAreRefused) {
  // The two density files carry absurd resolutions over sound pixels: the resolution is
  // reported as stored. The 8-8-0 bit-field file is a valid picture without blue.
  const std::set<std::string> decodable = {"baddens1.bmp", "baddens2.bmp", "rgb16-880.bmp"};
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "bmp" / "b")) {
    Picture p;
    Status s = load(entry.path(), p);
    // Files are matched by file name alone. Only these three must load; every other file must fail
    // with GenericError exactly, not just with some error.
    if (decodable.count(entry.path().filename().string())) {
      EXPECT_EQ(s, Ok) << entry.path();
    } else {
      EXPECT_EQ(s, GenericError) << entry.path();
      EXPECT_EQ(p.bitmap, nullptr);
    }
  }
}

// Files here are accepted whether they load or fail, as long as the failure uses one of the two
// error statuses.
TEST_F(BmpReader, QuestionableSuiteFilesDecodeOrAreRefusedCleanly) {
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "bmp" / "q")) {
    Picture p;
    Status s = load(entry.path(), p);
    EXPECT_TRUE(s == Ok || s == GenericError || s == UnknownImageFormat) << entry.path() << ": " << s;
    // The result is discarded. This runs the conversion over every pixel of a file that claims to
    // decode, so a bad read surfaces as a crash or a sanitizer report rather than a silent pass.
    if (s == Ok) read_argb(p.bitmap);
  }
}

}  // namespace
}  // namespace imaging_test
