// The preview: sizes and pixels handed out, the grey conversion, the argument rules of
// kivGetPreviewData, the fallbacks when a new bitmap cannot be shown, and failures that keep
// the previous rendering.
#include "tests/store/drawing_fixture.h"
#include "tests/store/store_fixture.h"

#include "platform/testing/faults.h"

#include <vector>

namespace {

using platform::testing::FaultScope;
using zorbel::testing::BmpFile;
using zorbel::testing::rgb_bitmap;
using zorbel::testing::stride24;

// These are 0xRRGGBB values. In the 24-bit rows handed out, kRed appears as the bytes 0, 0, 255,
// because pixels are stored blue first.
constexpr uint32_t kRed = 0xff0000, kWhite = 0xffffff;

// source writes the file under root_/src and returns its relative UTF-16 path. fetch performs the
// size-then-data exchange. TearDown ends the preview before the base teardown runs.
class Preview : public zorbel::testing::StoreTest {
 protected:
  // The ofstream is a temporary, so the file is closed and complete before the library reads it.
  std::u16string source(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/src/" + name, std::ios::binary) << bytes;
    return wide("src/" + name);
  }

  struct Data {
    LONG result = 0;
    BITMAPINFOHEADER header{};
    std::vector<BYTE> pixels;
  };
  // The first call, with null header and buffer, asks only for the byte count. The buffer is
  // prefilled with 0xEE so unwritten bytes would show, and the count must not change on the second
  // call. On a failing first call, only result is set.
  Data fetch() {
    Data d;
    DWORD count = 0;
    d.result = kivGetPreviewData(manager_, nullptr, nullptr, &count);
    if (d.result) return d;
    d.pixels.assign(count, 0xEE);
    d.result = kivGetPreviewData(manager_, &d.header, d.pixels.data(), &count);
    EXPECT_EQ(count, d.pixels.size());
    return d;
  }
  // The current ID through the store.
  WORD current() { return store().current_id(); }
  // The result is ignored, so tests that have already ended the preview, like DataArgumentRules,
  // do not fail here.
  void TearDown() override {
    kivExitPreview(manager_);
    StoreTest::TearDown();
  }
};

// A 300x100 image fitted into 150x150 keeps its proportions, giving 150x50. Each row is 150 × 3 =
// 450 bytes rounded up to 452, so biSizeImage is 452 × 50 = 22600.
TEST_F(Preview, FittedImageAndItsHeader) {
  ASSERT_EQ(kivInitPreview(manager_, 150, 150, 1), 0);
  // The preview is active but has no selection, so -30034 means nothing has been rendered yet.
  EXPECT_EQ(fetch().result, -30034);  // nothing selected, nothing rendered
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, source("wide.bmp", rgb_bitmap(300, 100, [](int, int) { return kRed; }).bytes()).c_str(), &id), 0);
  // The first file added to an empty store gets ID 1 and becomes the current ID.
  EXPECT_EQ(id, 1);
  EXPECT_EQ(current(), 1);
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.header.biSize, 40u);
  EXPECT_EQ(d.header.biWidth, 150);
  EXPECT_EQ(d.header.biHeight, 50);
  EXPECT_EQ(d.header.biPlanes, 1);
  EXPECT_EQ(d.header.biBitCount, 24);
  EXPECT_EQ(d.header.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(d.header.biSizeImage, DWORD(stride24(150) * 50));
  EXPECT_EQ(d.header.biXPelsPerMeter, 0);
  ASSERT_EQ(d.pixels.size(), size_t(stride24(150) * 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 150; ++x) {
      const BYTE* p = &d.pixels[size_t(y) * stride24(150) + 3 * x];
      ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << y;
    }
}

// ID 0 selects no bitmap, so the built-in image is shown. At width 100 it is 84 rows high,
// matching 100 × 127 / 150 ≈ 84.7 for resource bitmap 101's proportions.
TEST_F(Preview, BuiltInImageWithoutACurrentBitmap) {
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  ASSERT_EQ(kivInitPreview(manager_, 100, 100, 1), 0);
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.header.biWidth, 100);
  EXPECT_EQ(d.header.biHeight, 84);
}

// Mode 0 is grey. Red becomes 76 in all three bytes (0.299 × 255 ≈ 76.2) and white stays 255. The
// 2-pixel row takes 6 bytes rounded up to 8, and the two padding bytes must stay 0.
TEST_F(Preview, GreyConversionLeavesRowPaddingAlone) {
  BmpFile two = rgb_bitmap(2, 1, [](int x, int) { return x == 0 ? kRed : kWhite; });
  ASSERT_EQ(kivInitPreview(manager_, 2, 1, 0), 0);
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, source("rw.bmp", two.bytes()).c_str(), &id), 0);
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, (std::vector<BYTE>{76, 76, 76, 255, 255, 255, 0, 0}));
  // In colour the same pixels stay as they are.
  ASSERT_EQ(kivInitPreview(manager_, 2, 1, 1), 0);
  EXPECT_EQ(fetch().pixels, (std::vector<BYTE>{0, 0, 255, 255, 255, 255, 0, 0}));
}

TEST_F(Preview, DataArgumentRules) {
  ASSERT_EQ(kivInitPreview(manager_, 100, 100, 1), 0);
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  // At width 100 a row is 300 bytes, already a multiple of 4, so the block is 300 × 84 = 25200
  // bytes.
  const DWORD size = DWORD(stride24(100) * 84);
  std::vector<BYTE> buffer(size);
  BITMAPINFOHEADER header{};
  DWORD count = 0;
  EXPECT_EQ(kivGetPreviewData(manager_, nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, size);
  count = size - 1;
  // A count one byte short is refused. Count and header are left as they were.
  EXPECT_EQ(kivGetPreviewData(manager_, &header, buffer.data(), &count), -29003);
  EXPECT_EQ(count, size - 1);
  EXPECT_EQ(header.biSize, 0u);  // nothing handed out
  // A buffer with no count gives -29003, and a header with no buffer gives -29002.
  EXPECT_EQ(kivGetPreviewData(manager_, &header, buffer.data(), nullptr), -29003);
  EXPECT_EQ(kivGetPreviewData(manager_, &header, nullptr, nullptr), -29002);
  count = size + 100;
  // A larger count is accepted, and the call writes back the exact size.
  EXPECT_EQ(kivGetPreviewData(manager_, &header, buffer.data(), &count), 0);
  EXPECT_EQ(count, size);
  EXPECT_EQ(header.biWidth, 100);
  EXPECT_EQ(kivExitPreview(manager_), 0);
  EXPECT_EQ(kivGetPreviewData(manager_, nullptr, nullptr, &count), -30034);
  // None of these argument errors leaves a message.
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

// A 30x10 bitmap fitted into 60x60 gives 60x20. The non-bitmap that follows is refused with
// message 11, no ID folder is created for it, and the current ID and the rendering stay as they
// were.
TEST_F(Preview, NonBitmapAddedWhileActiveKeepsThePreviousChoice) {
  WORD id = 0;
  std::string red = rgb_bitmap(30, 10, [](int, int) { return kRed; }).bytes();
  ASSERT_EQ(kivSetBmpFile(manager_, source("red.bmp", red).c_str(), &id), 0);
  ASSERT_EQ(kivInitPreview(manager_, 60, 60, 1), 0);
  Data before = fetch();
  ASSERT_EQ(before.header.biHeight, 20);
  // 99 shows that the failed call writes the still-current ID 1 back, rather than leaving the
  // caller's value.
  id = 99;
  EXPECT_EQ(kivSetBmpFile(manager_, source("notes.bmp", "Shopping list: leeks, carrots, beans.\n").c_str(), &id), -30005);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(id_folders(), (std::set<std::string>{"ID001"}));
  Data after = fetch();
  EXPECT_EQ(after.header.biHeight, before.header.biHeight);
  EXPECT_EQ(after.pixels, before.pixels);
}

TEST_F(Preview, NonBitmapAddedBeforeAnySelectionShowsTheBuiltInImage) {
  ASSERT_EQ(kivInitPreview(manager_, 100, 100, 1), 0);
  WORD id = 99;
  // With nothing selected yet, the failed add writes 0 back and creates no folder, and the preview
  // shows the built-in image.
  EXPECT_EQ(kivSetBmpFile(manager_, source("notes.bmp", "Shopping list: leeks, carrots, beans.\n").c_str(), &id), -30005);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(current(), 0);
  EXPECT_TRUE(id_folders().empty());
  EXPECT_EQ(fetch().header.biHeight, 84);
}

TEST_F(Preview, IdWithoutAFileFallsBackToTheBuiltInImage) {
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, make_source("a.bmp").c_str(), &id), 0);
  ASSERT_EQ(kivInitPreview(manager_, 100, 100, 1), 0);
  // The folder ID007 exists but holds no file. Selecting it fails with -30026 and clears the
  // current ID to 0.
  std::filesystem::create_directories(store_dir() + "/ID007");
  EXPECT_EQ(kivSetBmpID(manager_, 7), -30026);
  EXPECT_EQ(current(), 0);
  Data d = fetch();
  EXPECT_EQ(d.header.biWidth, 100);
  EXPECT_EQ(d.header.biHeight, 84);
  // The same when the preview starts over a current ID whose file went away.
  ASSERT_EQ(kivSetBmpID(manager_, 1), 0);
  std::filesystem::remove(store_dir() + "/ID001/a.bmp");
  // Starting the preview over current ID 1 after its file was removed fails the same way, and it
  // also drops the current ID to 0.
  EXPECT_EQ(kivInitPreview(manager_, 100, 100, 1), -30026);
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(fetch().header.biHeight, 84);
}

// Each case makes one step of building the canvas fail: the first CreateCompatibleDC, the DIB
// section, or the second CreateCompatibleDC, each with its own code. Every failure leaves the
// preview inactive but keeps the current ID.
TEST_F(Preview, CanvasThatCannotBeMadeLeavesThePreviewInactive) {
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, make_source("a.bmp").c_str(), &id), 0);
  struct Case {
    const char* fault;
    int nth;
    LONG code;
  } cases[] = {{"CreateCompatibleDC", 1, -30015}, {"CreateDIBSection", 1, -30016}, {"CreateCompatibleDC", 2, -30017}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    {
      FaultScope fault(c.fault, c.nth);
      EXPECT_EQ(kivInitPreview(manager_, 50, 50, 1), c.code);
    }
    EXPECT_FALSE(static_cast<CKivMan*>(manager_)->preview_active());
    EXPECT_EQ(current(), 1);
    // Inactive: a selection renders nothing.
    EXPECT_EQ(kivSetBmpID(manager_, 1), 0);
    EXPECT_EQ(fetch().result, -30034);
  }
  // Rendering while inactive fails with -30018 before any path is used, even a null one.
  EXPECT_EQ(static_cast<CKivMan*>(manager_)->preview().RenderPreview(nullptr, zorbel::FileLinks::followed), -30018);
}

// Every render that fails keeps the earlier rendering. Only the memory failure, -21003, leaves
// message 1; the drawing failures leave 0.
TEST_F(Preview, FailedRenderKeepsThePreviousOne) {
  ASSERT_EQ(kivInitPreview(manager_, 40, 40, 1), 0);
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  Data before = fetch();
  ASSERT_EQ(before.result, 0);
  auto& preview = static_cast<CKivMan*>(manager_)->preview();
  std::u16string red = source("red.bmp", rgb_bitmap(40, 10, [](int, int) { return kRed; }).bytes());
  struct Case {
    const char* fault;
    LONG code, message;
  } cases[] = {{"GlobalReAlloc", -21003, 1}, {"EngBitBlt", -30020, 0}, {"CreateDIBSection", -30016, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    {
      FaultScope fault(c.fault, 1);
      EXPECT_EQ(preview.RenderPreview(red.c_str(), zorbel::FileLinks::followed), c.code);
    }
    EXPECT_EQ(kivGetErrorMesID(), c.message);
    Data after = fetch();
    EXPECT_EQ(after.header.biHeight, before.header.biHeight);
    EXPECT_EQ(after.pixels, before.pixels);
  }
  // Then a render that works replaces it, resizing the block.
  ASSERT_EQ(preview.RenderPreview(red.c_str(), zorbel::FileLinks::followed), 0);
  // The 40x10 red bitmap already fits 40x40, so the new rendering is 10 rows high.
  EXPECT_EQ(fetch().header.biHeight, 10);
}

}  // namespace
