/*
 * Helpers behind the image tests: SetUp starts the library for each test and TearDown shuts it
 * down with the same token, so every Gdip call in a test runs between them. load fills a Picture
 * and keeps its status, read_argb copies a locked bitmap into a Pixels, and picture_digest hashes
 * such pixels.
 */
#include "imaging_fixture.h"

#include <cstring>

namespace imaging_test {

std::filesystem::path data_dir() { return IMAGING_TEST_DATA; }

std::u16string wide(const std::filesystem::path& path) {
  std::u16string out;
  // Each byte of the narrow path becomes one UTF-16 code unit of the same value, so 'a' (0x61)
  // becomes u'a'.
  for (char c : path.string()) out.push_back(char16_t(static_cast<unsigned char>(c)));
  return out;
}

Status load(const std::filesystem::path& path, Picture& picture) {
  picture.status = GdipCreateBitmapFromFile(wide(path).c_str(), &picture.bitmap);
  return picture.status;
}

Pixels read_argb(GpBitmap* bitmap) {
  Pixels p;
  BitmapData data{};
  Status s = GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data);
  EXPECT_EQ(s, Ok);
  // On a failed lock the Pixels stays empty, with width and height 0.
  if (s != Ok) return p;
  p.width = data.Width, p.height = data.Height;
  p.argb.resize(size_t(p.width) * p.height);
  // Rows are copied one at a time because Stride can be larger than 4 * width, or negative, so the
  // locked bytes are not one contiguous run.
  for (uint32_t y = 0; y < p.height; ++y)
    std::memcpy(&p.argb[size_t(y) * p.width], static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride,
                4 * size_t(p.width));
  EXPECT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
  return p;
}

uint64_t picture_digest(uint32_t width, uint32_t height, const uint32_t* argb) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](uint32_t v) {
    // Feeds the four bytes of v into the hash, low byte first.
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xff)) * 0x100000001b3ull;
  };
  mix(width), mix(height);
  // Pixels with alpha 0 hash as 0, so 0x00ff0000 and 0x00000000 give the same digest.
  for (size_t i = 0; i < size_t(width) * height; ++i) mix((argb[i] >> 24) ? argb[i] : 0);
  return h;
}

void ImagingTest::SetUp() {
  GdiplusStartupInput input;
  ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
}

void ImagingTest::TearDown() { GdiplusShutdown(token_); }

}  // namespace imaging_test
