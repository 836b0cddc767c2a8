// Bitmap drawing: where and how large a bitmap lands in its target, tiles that meet without
// gaps, refused files with their codes and messages, platform failures, and the bitmap suite
// drawn through the file reader against its reference renderings.
#include "tests/store/drawing_fixture.h"

#include "store/printing/bitmap_drawing.h"

#include "platform/testing/faults.h"

#include <filesystem>
#include <map>
#include <random>

namespace {

using platform::testing::FaultScope;
using zorbel::testing::BmpFile;
using zorbel::testing::Canvas;
using zorbel::testing::rgb_bitmap;

constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff;

class BitmapDrawing : public zorbel::testing::DrawingTest {};

TEST_F(BitmapDrawing, PlacementAndSize) {
  // 300 dots per inch in pixels per metre.
  constexpr int32_t k300 = 11811;
  struct Case {
    const char* name;
    int bw, bh;
    int32_t ppm_x, ppm_y;
    int area_w, area_h, res_x, res_y;
    WORD size_mode, centre;
    std::vector<int> inked;  // left, top, width, height
  } cases[] = {
      {"fit 300 x 100 into 150 x 150", 300, 100, 2835, 2835, 150, 150, 600, 600, 0, 0, {0, 0, 150, 50}},
      {"fit and centre", 300, 100, 2835, 2835, 150, 150, 600, 600, 0, 1, {0, 50, 150, 50}},
      {"fit a tall bitmap, centred", 50, 200, 2835, 2835, 150, 150, 600, 600, 0, 1, {56, 0, 37, 150}},
      {"fit keeps proportions on paper", 100, 100, 2835, 2835, 200, 200, 600, 300, 0, 0, {0, 0, 200, 100}},
      {"physical size at 600 ppi", 100, 100, k300, k300, 400, 400, 600, 600, 1, 0, {0, 0, 200, 200}},
      {"physical size, centred", 100, 100, k300, k300, 400, 400, 600, 600, 1, 1, {100, 100, 200, 200}},
      {"physical size cut at the bottom", 100, 100, k300, k300, 400, 150, 600, 600, 1, 0, {0, 0, 200, 150}},
      {"no horizontal resolution: fitted", 100, 100, 0, k300, 400, 400, 600, 600, 1, 0, {0, 0, 400, 400}},
      {"no vertical resolution: fitted", 100, 100, k300, 0, 400, 400, 600, 600, 1, 0, {0, 0, 400, 400}},
      {"size mode 2 fits", 100, 100, k300, k300, 400, 400, 600, 600, 2, 0, {0, 0, 400, 400}},
      {"a sliver is at least one pixel", 1000, 1, 2835, 2835, 100, 100, 600, 600, 0, 0, {0, 0, 100, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(c.area_w + 20, c.area_h + 20);
    BmpFile file = rgb_bitmap(c.bw, c.bh, [](int, int) { return kRed; });
    file.ppm_x = c.ppm_x, file.ppm_y = c.ppm_y;
    DrawArea area{canvas.dc(), 10, 10, c.area_w, c.area_h, 0, 0, c.res_x, c.res_y, c.size_mode, c.centre};
    ASSERT_EQ(DrawBmpFile(&area, write_file("b.bmp", file.bytes()).c_str()), 0);
    EXPECT_EQ(area.drawn_width, c.inked[2]);
    EXPECT_EQ(area.drawn_height, c.inked[3]);
    // The area's origin moves the drawing.
    std::vector<int> expected = c.inked;
    expected[0] += 10, expected[1] += 10;
    EXPECT_EQ(canvas.inked(), expected);
  }
}

TEST_F(BitmapDrawing, PhysicalSizeCutsInsteadOfScaling) {
  // Left half red, right half blue, 300 dots per inch: at 600 it would be 200 pixels wide. A
  // target 150 wide shows the left 75 source columns at twice their size.
  BmpFile file = rgb_bitmap(100, 10, [](int x, int) { return x < 50 ? kRed : kBlue; });
  file.ppm_x = file.ppm_y = 11811;
  Canvas canvas(160, 40);
  DrawArea area{canvas.dc(), 0, 0, 150, 40, 0, 0, 600, 600, 1, 0};
  ASSERT_EQ(DrawBmpFile(&area, write_file("b.bmp", file.bytes()).c_str()), 0);
  EXPECT_EQ(area.drawn_width, 150);
  EXPECT_EQ(area.drawn_height, 20);
  EXPECT_EQ(canvas.at(98, 5), kRed);
  EXPECT_EQ(canvas.at(101, 5), kBlue);
  EXPECT_EQ(canvas.at(149, 5), kBlue);
  EXPECT_EQ(canvas.at(150, 5), 0xffffffu);
}

TEST_F(BitmapDrawing, BuiltInImages) {
  Canvas canvas(100, 100);
  DrawArea area = canvas.area();
  ASSERT_EQ(DrawBmpResource(&area, zorbel::kPreviewImage), 0);
  EXPECT_EQ(area.drawn_width, 100);
  EXPECT_EQ(area.drawn_height, 84);
  EXPECT_EQ(canvas.inked(), (std::vector<int>{0, 0, 100, 84}));
  EXPECT_EQ(DrawBmpResource(&area, 999), -30008);
  // A missing target is refused before anything is drawn; no message for the built-in path.
  DrawArea no_dc = area;
  no_dc.dc = nullptr;
  EXPECT_EQ(DrawBmpResource(&no_dc, zorbel::kPreviewImage), -30011);
  EXPECT_EQ(DrawBmpResource(nullptr, zorbel::kPreviewImage), -30011);
  EXPECT_EQ(kivGetErrorMesID(), 0);
  {
    FaultScope fault("LoadResource", 1);
    EXPECT_EQ(DrawBmpResource(&area, zorbel::kPreviewImage), -30009);
  }
  {
    FaultScope fault("LockResource", 1);
    EXPECT_EQ(DrawBmpResource(&area, zorbel::kPreviewImage), -30010);
  }
}

// Drawn at its own size, a bitmap of any tile layout comes out pixel for pixel.
TEST_F(BitmapDrawing, TilesMeetWithoutGapsOrOverlaps) {
  std::mt19937 random(16);
  for (auto [w, h] : {std::pair{1024, 3}, std::pair{1025, 3}, std::pair{3, 2049}, std::pair{2050, 1030}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<uint32_t> colours(size_t(w) * h);
    for (auto& c : colours) c = random() & 0xffffff;
    BmpFile file = rgb_bitmap(w, h, [&](int x, int y) { return colours[size_t(y) * w + x]; });
    Canvas canvas(w, h);
    DrawArea area = canvas.area();
    ASSERT_EQ(DrawBmpFile(&area, write_file("t.bmp", file.bytes()).c_str()), 0);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += canvas.at(x, y) != colours[size_t(y) * w + x];
    EXPECT_EQ(wrong, 0);
  }
  // Enlarged, the two tile columns of a 1025-pixel row, of 512 and 513 source pixels, take
  // half of the target each: 1025 columns apiece, side by side, every target column covered.
  BmpFile row = rgb_bitmap(1025, 1, [](int x, int) { return x < 512 ? kRed : kBlue; });
  Canvas canvas(2050, 2);
  DrawArea area = canvas.area();
  ASSERT_EQ(DrawBmpFile(&area, write_file("r.bmp", row.bytes()).c_str()), 0);
  EXPECT_EQ(area.drawn_width, 2050);
  for (int x = 0; x < 2050; ++x) ASSERT_EQ(canvas.at(x, 1), x < 1025 ? kRed : kBlue) << x;
}

TEST_F(BitmapDrawing, TinyTargetOfALargeBitmap) {
  // Nine by nine tiles onto five by five pixels: tiles without a target pixel are passed over.
  BmpFile file = rgb_bitmap(8200, 8200, [](int, int) { return kRed; });
  Canvas canvas(5, 5);
  DrawArea area = canvas.area();
  ASSERT_EQ(DrawBmpFile(&area, write_file("big.bmp", file.bytes()).c_str()), 0);
  EXPECT_EQ(canvas.inked(), (std::vector<int>{0, 0, 5, 5}));
}

TEST_F(BitmapDrawing, TransferFailures) {
  BmpFile small = rgb_bitmap(4, 4, [](int, int) { return kRed; });
  BmpFile wide = rgb_bitmap(1025, 2, [](int, int) { return kRed; });
  auto small_path = write_file("s.bmp", small.bytes()), wide_path = write_file("w.bmp", wide.bytes());
  struct Case {
    const char* fault;
    int nth;
    const std::u16string* path;
    LONG expected;
  } cases[] = {
      {"EngStretchBltROP", 1, &small_path, -30012},  // the single transfer
      {"EngStretchBltROP", 1, &wide_path, -30019},   // a tile's copy into the tile bitmap
      {"EngStretchBltROP", 4, &wide_path, -30024},   // the second tile onto the target
      {"CreateCompatibleDC", 1, &wide_path, -30023},
      {"CreateDIBSection", 1, &wide_path, -30016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.nth));
    Canvas canvas(1100, 10);
    DrawArea area = canvas.area();
    FaultScope fault(c.fault, c.nth);
    EXPECT_EQ(DrawBmpFile(&area, c.path->c_str()), c.expected);
    EXPECT_EQ(area.drawn_width, 0);
    EXPECT_EQ(kivGetErrorMesID(), 11);  // reached from a file
  }
  HBITMAP none = nullptr;
  EXPECT_EQ(CreateBmpSection(nullptr, 4, 4, nullptr, nullptr), 0);
  EXPECT_EQ(CreateBmpSection(nullptr, 4, 4, &none, nullptr), 0);
  EXPECT_NE(none, nullptr);
  DeleteObject(none);
}

TEST_F(BitmapDrawing, RefusedFiles) {
  BmpFile good = rgb_bitmap(2, 2, [](int, int) { return kRed; });
  auto with = [&](auto change) {
    BmpFile f = good;
    change(f);
    return f.bytes();
  };
  std::string whole = good.bytes();
  struct Case {
    const char* name;
    std::string bytes;
    LONG code;
    LONG message;
  } cases[] = {
      {"a text file", "Just some words, no picture at all.\n", -30005, 11},
      {"file header cut", whole.substr(0, 10), -12001, 11},
      {"information header cut", whole.substr(0, 30), -12002, 11},
      {"negative height (top-down)", with([](BmpFile& f) { f.height = -2; }), -30006, 11},
      {"zero width", with([](BmpFile& f) { f.width = 0; }), -30006, 11},
      {"bit count 0", with([](BmpFile& f) { f.bits = 0; }), -30006, 11},
      {"8201 wide", with([](BmpFile& f) { f.width = 8201; }), -30007, 13},
      {"8201 high", with([](BmpFile& f) { f.height = 8201; }), -30007, 13},
      {"colour table cut", with([](BmpFile& f) { f.bits = 8, f.colours_used = 200, f.palette.assign(3, 0); f.pixels.clear(); }), -12003, 11},
      {"300 colours used", with([](BmpFile& f) { f.colours_used = 300; f.palette.assign(300, 0); }), -30006, 11},
      {"header larger than any known", with([](BmpFile& f) { f.header_size = 200; }), -30006, 11},
      {"pixel rows shorter than announced", with([](BmpFile& f) { f.pixels.resize(12); }), -12005, 11},
      {"file size below the offset", with([](BmpFile& f) { f.file_size = 20; }), -12005, 11},
      {"file size past the end", with([](BmpFile& f) { f.file_size = 100000; }), -12005, 11},
      {"offset past the end", with([](BmpFile& f) { f.offset = 5000; f.file_size = 5016; }), -12005, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 8);
    DrawArea area = canvas.area();
    EXPECT_EQ(DrawBmpFile(&area, write_file("bad.bmp", c.bytes).c_str()), c.code);
    EXPECT_EQ(kivGetErrorMesID(), c.message);
    EXPECT_EQ(canvas.inked(), (std::vector<int>{0, 0, 0, 0}));
  }
  Canvas canvas(8, 8);
  DrawArea area = canvas.area();
  EXPECT_EQ(DrawBmpFile(&area, wide("missing.bmp").c_str()), -11003);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  // A header of the fourth version is read whole: its colour table follows it.
  BmpFile v4 = good;
  v4.header_size = 108, v4.bits = 8, v4.colours_used = 2, v4.palette = {kBlue, kRed};
  v4.pixels = {1, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(DrawBmpFile(&area, write_file("v4.bmp", v4.bytes()).c_str()), 0);
  EXPECT_EQ(canvas.at(1, 1), kRed);
}

TEST_F(BitmapDrawing, PlatformFailuresWhileReading) {
  auto path = write_file("g.bmp", rgb_bitmap(2, 2, [](int, int) { return kRed; }).bytes());
  struct Case {
    const char* fault;
    int nth;
    LONG code, message;
  } cases[] = {
      {"CreateFileW", 1, -11003, 11}, {"ReadFile", 1, -12001, 11}, {"ReadFile", 2, -12002, 11},
      {"ReadFile", 3, -12005, 11},    {"SetFilePointer", 1, -12004, 11}, {"GlobalAlloc", 1, -21001, 1},
      {"GlobalLock", 1, -22001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.nth));
    Canvas canvas(4, 4);
    DrawArea area = canvas.area();
    FaultScope fault(c.fault, c.nth);
    EXPECT_EQ(DrawBmpFile(&area, path.c_str()), c.code);
    EXPECT_EQ(kivGetErrorMesID(), c.message);
  }
}

// The suite's reference digests, by reference name.
std::map<std::string, std::pair<std::pair<int, int>, uint64_t>> reference_digests() {
  std::map<std::string, std::pair<std::pair<int, int>, uint64_t>> out;
  std::ifstream in(std::string(BITMAP_SUITE_DIR) + "/reference-digests.txt");
  EXPECT_TRUE(in) << "reference-digests.txt is missing";
  std::string name, digest;
  int w, h;
  while (in >> name >> w >> h >> digest) out[name] = {{w, h}, std::stoull(digest, nullptr, 16)};
  return out;
}

// Every good file of the suite, drawn at its own size through the file reader: the files the
// reader and the transfer take come out as the reference rendering; the others are refused with
// their code. The transfer takes 1, 4, 8, 16, 24 and 32-bit uncompressed rows and 16 and
// 32-bit bit-field rows; run-length files are refused by it.
TEST_F(BitmapDrawing, GoodSuiteFiles) {
  const auto refs = reference_digests();
  const std::map<std::string, std::string> drawn = {
      {"pal1.bmp", "pal1.png"},       {"pal1wb.bmp", "pal1.png"},     {"pal1bg.bmp", "pal1bg.png"},
      {"pal4.bmp", "pal4.png"},       {"pal4gs.bmp", "pal4gs.png"},   {"pal8.bmp", "pal8.png"},
      {"pal8-0.bmp", "pal8.png"},     {"pal8gs.bmp", "pal8gs.png"},   {"pal8v4.bmp", "pal8.png"},
      {"pal8v5.bmp", "pal8.png"},     {"pal8w124.bmp", "pal8w124.png"}, {"pal8w125.bmp", "pal8w125.png"},
      {"pal8w126.bmp", "pal8w126.png"}, {"pal8nonsquare.bmp", "pal8nonsquare-e.png"},
      {"rgb24.bmp", "rgb24.png"},     {"rgb24pal.bmp", "rgb24.png"},  {"rgb32.bmp", "rgb24.png"},
      {"rgb16.bmp", "rgb16.png"},     {"rgb16bfdef.bmp", "rgb16.png"}, {"rgb16-565.bmp", "rgb16-565.png"},
      {"rgb16-565pal.bmp", "rgb16-565.png"}, {"rgb32bf.bmp", "rgb24.png"}, {"rgb32bfdef.bmp", "rgb24.png"},
  };
  const std::map<std::string, std::pair<LONG, LONG>> refused = {
      // A 12-byte header read as 40 bytes: the bit count falls on the colour table's first bytes.
      {"pal8os2.bmp", {-30006, 11}},
      {"pal8topdown.bmp", {-30006, 11}},
      {"pal4rle.bmp", {-30012, 11}},    {"pal8rle.bmp", {-30012, 11}},
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(BITMAP_SUITE_DIR) + "/g")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    auto ref_name = drawn.find(name);
    if (ref_name == drawn.end()) {
      auto code = refused.find(name);
      ASSERT_NE(code, refused.end()) << "a suite file this test does not know";
      Canvas canvas(127, 64);
      DrawArea area = canvas.area();
      EXPECT_EQ(DrawBmpFile(&area, to_utf16(entry.path().string()).c_str()), code->second.first);
      EXPECT_EQ(kivGetErrorMesID(), code->second.second);
      continue;
    }
    auto ref = refs.find(ref_name->second);
    ASSERT_NE(ref, refs.end());
    Canvas canvas(ref->second.first.first, ref->second.first.second);
    DrawArea area = canvas.area();
    ASSERT_EQ(DrawBmpFile(&area, to_utf16(entry.path().string()).c_str()), 0);
    EXPECT_EQ(area.drawn_width, canvas.width());
    EXPECT_EQ(area.drawn_height, canvas.height());
    EXPECT_EQ(zorbel::testing::picture_digest(canvas), ref->second.second) << "differs from " << ref_name->second;
  }
  EXPECT_EQ(files, int(drawn.size() + refused.size()));
}

// The questionable and bad files: each is drawn or refused with a code and its message; none
// crashes or reads past what it holds (the sanitizer build watches).
TEST_F(BitmapDrawing, QuestionableAndBadSuiteFiles) {
  for (const char* group : {"q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BITMAP_SUITE_DIR) + "/" + group)) {
      SCOPED_TRACE(entry.path().string());
      Canvas canvas(127, 64);
      DrawArea area = canvas.area();
      LONG result = DrawBmpFile(&area, to_utf16(entry.path().string()).c_str());
      LONG message = kivGetErrorMesID();
      if (result == 0)
        EXPECT_EQ(message, 0);
      else
        EXPECT_TRUE((result == -30007 && message == 13) || (result != -30007 && message == 11))
            << result << " " << message;
    }
  }
}

}  // namespace
