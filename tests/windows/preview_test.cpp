// The preview drawn by the system's graphics layer and image library: the fitted picture's
// header and pixels, the grey conversion, the built-in picture and the data argument rules.
#include "tests/windows/wine_fixture.h"

namespace {

using wine_checks::rgb_bitmap;
using wine_checks::stride24;

constexpr uint32_t kRed = 0xff0000, kWhite = 0xffffff;

class Preview : public wine_checks::WineStoreTest {
 protected:
  struct Data {
    LONG result = 0;
    BITMAPINFOHEADER header{};
    std::vector<BYTE> pixels;
  };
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
  void TearDown() override {
    kivExitPreview(manager_);
    WineStoreTest::TearDown();
  }
};

TEST_F(Preview, FittedImageAndItsHeader) {
  ASSERT_EQ(kivInitPreview(manager_, 150, 150, 1), 0);
  EXPECT_EQ(fetch().result, -30034);  // nothing selected, nothing rendered
  EXPECT_EQ(add(L"wide.bmp", rgb_bitmap(300, 100, [](int, int) { return kRed; })), 1);
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.header.biSize, 40u);
  EXPECT_EQ(d.header.biWidth, 150);
  EXPECT_EQ(d.header.biHeight, 50);
  EXPECT_EQ(d.header.biPlanes, 1);
  EXPECT_EQ(d.header.biBitCount, 24);
  EXPECT_EQ(d.header.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(d.header.biSizeImage, DWORD(stride24(150) * 50));
  ASSERT_EQ(d.pixels.size(), size_t(stride24(150) * 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 150; ++x) {
      const BYTE* p = &d.pixels[size_t(y) * stride24(150) + 3 * x];
      ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << y;
    }
}

// Halves of two colours, scaled down by two: each half keeps its colour away from the seam, on
// the side the picture puts it (rows bottom-up). Only blocks of one colour are compared: the
// preview stretches in HALFTONE mode, for which the system promises only that a target block's
// average colour approximates the source's; Wine picks one source pixel per target pixel when
// reducing, where ours averages the area the target pixel covers.
TEST_F(Preview, ScaledPictureKeepsItsHalves) {
  ASSERT_EQ(kivInitPreview(manager_, 40, 40, 1), 0);
  add(L"halves.bmp", rgb_bitmap(80, 80, [](int, int y) { return y < 40 ? kRed : 0x0000ffu; }));
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.header.biWidth, 40);
  ASSERT_EQ(d.header.biHeight, 40);
  auto pixel = [&](int x, int row) { return &d.pixels[size_t(row) * stride24(40) + 3 * x]; };
  for (int x = 0; x < 40; ++x) {
    for (int row : {0, 5, 18}) {  // bottom rows: blue
      const BYTE* p = pixel(x, row);
      EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0) << x << "," << row;
    }
    for (int row : {21, 34, 39}) {  // top rows: red
      const BYTE* p = pixel(x, row);
      EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << row;
    }
  }
}

TEST_F(Preview, GreyConversionLeavesRowPaddingAlone) {
  ASSERT_EQ(kivInitPreview(manager_, 2, 1, 0), 0);
  add(L"rw.bmp", rgb_bitmap(2, 1, [](int x, int) { return x == 0 ? kRed : kWhite; }));
  Data d = fetch();
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, (std::vector<BYTE>{76, 76, 76, 255, 255, 255, 0, 0}));
  ASSERT_EQ(kivInitPreview(manager_, 2, 1, 1), 0);  // in colour the pixels stay as they are
  EXPECT_EQ(fetch().pixels, (std::vector<BYTE>{0, 0, 255, 255, 255, 255, 0, 0}));
}

TEST_F(Preview, BuiltInImageAndDataArgumentRules) {
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  ASSERT_EQ(kivInitPreview(manager_, 100, 100, 1), 0);
  const DWORD size = DWORD(stride24(100) * 84);  // the 150 x 127 photograph fitted
  std::vector<BYTE> buffer(size);
  BITMAPINFOHEADER header{};
  DWORD count = 0;
  EXPECT_EQ(kivGetPreviewData(manager_, nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, size);
  count = size - 1;
  EXPECT_EQ(kivGetPreviewData(manager_, &header, buffer.data(), &count), -29003);
  EXPECT_EQ(header.biSize, 0u);  // nothing handed out
  EXPECT_EQ(kivGetPreviewData(manager_, &header, nullptr, nullptr), -29002);
  count = size + 100;
  EXPECT_EQ(kivGetPreviewData(manager_, &header, buffer.data(), &count), 0);
  EXPECT_EQ(count, size);
  EXPECT_EQ(header.biWidth, 100);
  EXPECT_EQ(header.biHeight, 84);
  // A photograph, not a blank canvas: more than a handful of distinct values.
  std::set<BYTE> values(buffer.begin(), buffer.end());
  EXPECT_GT(values.size(), 64u);
  EXPECT_EQ(kivExitPreview(manager_), 0);
  EXPECT_EQ(kivGetPreviewData(manager_, nullptr, nullptr, &count), -30034);
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

}  // namespace
