// The bitmap calls themselves: bitmaps over caller memory, locks in every direction, copies,
// palettes, handles, the start-up rule and injected failures.
#include "imaging_fixture.h"
#include "test_files.h"

#include "platform/testing/faults.h"

#include <cstring>

namespace imaging_test {
namespace {

using platform::testing::FaultScope;

// Adds nothing to ImagingTest, so each TEST_F below runs with whatever set-up and clean-up that
// fixture provides.
class BitmapApi : public ImagingTest {};

TEST_F(BitmapApi, ViewOfCallerMemoryKeepsByteOrderAndTakesWrites) {
  // Two rows of two 24-bit pixels, bottom-up memory (negative stride), rows padded to 8 bytes.
  uint8_t memory[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  GpBitmap* view = nullptr;
  // Scan0 is memory + 8 and the stride is -8, so the image's top row is bytes 8..13 and its second
  // row steps back to bytes 0..5; bytes 6, 7, 14 and 15 are padding. Each pixel's three bytes are
  // blue, green, red, so the top-left pixel is 7, 8, 9.
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, -8, PixelFormat24bppRGB, memory + 8, &view), Ok);
  BitmapData data{};
  ASSERT_EQ(GdipBitmapLockBits(view, nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  auto* px = static_cast<uint8_t*>(data.Scan0);
  // Top row first; bytes blue, green, red, alpha.
  EXPECT_EQ(std::vector<uint8_t>(px, px + 8), (std::vector<uint8_t>{7, 8, 9, 255, 10, 11, 12, 255}));
  // In the 32-bit lock the second pixel starts at byte 4. In the caller's 24-bit memory that pixel
  // starts at memory[3], so unlocking must convert the write back to that byte. memory[8] shows
  // the top row is untouched.
  px[data.Stride + 4] = 99;  // bottom row, second pixel, blue
  ASSERT_EQ(GdipBitmapUnlockBits(view, &data), Ok);
  EXPECT_EQ(memory[3], 99);
  EXPECT_EQ(memory[8], 7);
  GdipDisposeImage(view);
}

// Stride 8 is two 4-byte pixels. The colours are not premultiplied: the 24-bit copy keeps 0x102030
// and 0x405060 as they are and sets alpha to 0xff, even for the pixel whose alpha was 0.
TEST_F(BitmapApi, CopiesConvertAndDropAlpha) {
  uint32_t argb[2] = {0x80102030, 0x00405060};
  GpBitmap* source = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 8, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(argb), &source), Ok);
  GpBitmap* rgb = nullptr;
  ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 2, 1, PixelFormat24bppRGB, source, &rgb), Ok);
  PixelFormat format = 0;
  GdipGetImagePixelFormat(rgb, &format);
  EXPECT_EQ(format, PixelFormat24bppRGB);
  EXPECT_EQ(read_argb(rgb).argb, (std::vector<uint32_t>{0xff102030, 0xff405060}));
  GpBitmap* same = nullptr;
  // PixelFormatDontCare keeps the source's 32-bit ARGB format, so the zero alpha of the second
  // pixel survives the copy.
  ASSERT_EQ(GdipCloneBitmapAreaI(1, 0, 1, 1, PixelFormatDontCare, source, &same), Ok);
  EXPECT_EQ(read_argb(same).argb, std::vector<uint32_t>{0x00405060});
  // The output starts as a non-null sentinel so the test can see that a failed call clears it. The
  // area x = 1, width 2 reaches x = 3, past the bitmap's width of 2.
  GpBitmap* outside = reinterpret_cast<GpBitmap*>(1);
  EXPECT_EQ(GdipCloneBitmapAreaI(1, 0, 2, 1, PixelFormat24bppRGB, source, &outside), InvalidParameter);
  EXPECT_EQ(outside, nullptr);
  for (GpBitmap* b : {source, rgb, same}) GdipDisposeImage(b);
}

TEST_F(BitmapApi, EightBitViewOfColourPictureShowsGreyAndWritesItBack) {
  // Each 24-bit pixel is stored as blue, green, red. Bytes 6 and 7 pad the row to the stride of 8.
  uint8_t memory[8] = {0, 0, 255, 255, 255, 255, 0, 0};  // pure red, white
  GpBitmap* source = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 8, PixelFormat24bppRGB, memory, &source), Ok);
  GpBitmap* picture = nullptr;
  ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 2, 1, PixelFormat24bppRGB, source, &picture), Ok);
  BitmapData data{};
  ASSERT_EQ(GdipBitmapLockBits(picture, nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat8bppIndexed, &data), Ok);
  auto* index = static_cast<uint8_t*>(data.Scan0);
  EXPECT_EQ(index[0], 76);  // the grey of pure red
  EXPECT_EQ(index[1], 255);
  // Both pixels are set to index 4, and unlocking turns the indexes back into greys, giving
  // 0xff040404 for each.
  std::memset(index, 4, 2);
  ASSERT_EQ(GdipBitmapUnlockBits(picture, &data), Ok);
  EXPECT_EQ(read_argb(picture).argb, (std::vector<uint32_t>{0xff040404, 0xff040404}));
  GdipDisposeImage(picture);
  GdipDisposeImage(source);
}

TEST_F(BitmapApi, IndexedPicturesKeepIndexesAndTakeNewColours) {
  // At 4 bits the first byte 0x01 holds two pixels: its high nibble gives pixel 0 index 0 (black),
  // and its low nibble gives pixel 1 index 1 (0xc8c8c8).
  BmpSpec spec{.width = 2, .height = 1, .bits = 4, .colours_used = 2, .palette = {0x000000, 0xc8c8c8}, .pixels = {0x01, 0, 0, 0}};
  Picture p;
  ASSERT_EQ(load(write_scratch("indexed.bmp", bmp_file(spec)), p), Ok);
  // An 8-bit lock shows the picture's own indexes.
  BitmapData data{};
  ASSERT_EQ(GdipBitmapLockBits(p.bitmap, nullptr, ImageLockModeRead, PixelFormat8bppIndexed, &data), Ok);
  EXPECT_EQ(static_cast<uint8_t*>(data.Scan0)[1], 1);
  ASSERT_EQ(GdipBitmapUnlockBits(p.bitmap, &data), Ok);
  // Lightened colours that the palette lacks are kept: the picture becomes 32-bit ARGB.
  ASSERT_EQ(GdipBitmapLockBits(p.bitmap, nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  auto* px = static_cast<uint8_t*>(data.Scan0);
  // Every 4th byte (i % 4 == 3) is alpha and is skipped. Black becomes 0 + 51 = 0x33 and 0xc8
  // becomes 200 + 51 = 251 = 0xfb. Neither colour is in the two-entry palette, hence the switch to
  // ARGB.
  for (int i = 0; i < 8; ++i)
    if (i % 4 != 3) px[i] = uint8_t(std::min(255, px[i] + 51));
  ASSERT_EQ(GdipBitmapUnlockBits(p.bitmap, &data), Ok);
  EXPECT_EQ(read_argb(p.bitmap).argb, (std::vector<uint32_t>{0xff333333, 0xfffbfbfb}));
  PixelFormat format = 0;
  GdipGetImagePixelFormat(p.bitmap, &format);
  EXPECT_EQ(format, PixelFormat32bppARGB);
}

TEST_F(BitmapApi, PalettesRoundTrip) {
  GpBitmap* b = nullptr;
  // A null Scan0 with stride 0 makes the library allocate the pixels itself.
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 1, 0, PixelFormat8bppIndexed, nullptr, &b), Ok);
  INT size = 0;
  ASSERT_EQ(GdipGetImagePaletteSize(b, &size), Ok);
  // 8 bytes of header (the Flags and Count fields) followed by 256 four-byte entries.
  EXPECT_EQ(size, INT(8 + 256 * 4));
  std::vector<uint8_t> storage(static_cast<size_t>(size));
  auto* palette = reinterpret_cast<ColorPalette*>(storage.data());
  ASSERT_EQ(GdipGetImagePalette(b, palette, size), Ok);
  EXPECT_EQ(palette->Count, 256u);
  EXPECT_EQ(palette->Entries[4], 0xff040404u);  // the default grey ramp
  palette->Entries[0] = 0xff123456;
  palette->Count = 2;
  // With Count cut to 2, pixel 0 (index 0) must now read as the replaced entry.
  ASSERT_EQ(GdipSetImagePalette(b, palette), Ok);
  EXPECT_EQ(read_argb(b).argb[0], 0xff123456u);
  // 8 bytes holds only the header, too small for the two entries now set.
  EXPECT_EQ(GdipGetImagePalette(b, palette, 8), InvalidParameter);
  GdipDisposeImage(b);
}

TEST_F(BitmapApi, LockRulesAndHandles) {
  GpBitmap* b = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat24bppRGB, nullptr, &b), Ok);
  BitmapData data{}, second{};
  // x 2 + width 3 = 5 exceeds the width of 4.
  GpRect outside{2, 2, 3, 1};
  EXPECT_EQ(GdipBitmapLockBits(b, &outside, ImageLockModeRead, PixelFormat24bppRGB, &data), InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(b, nullptr, 0, PixelFormat24bppRGB, &data), InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeRead, PixelFormat48bppRGB, &data), InvalidParameter);
  EXPECT_EQ(GdipBitmapUnlockBits(b, &data), WrongState);
  GpRect part{1, 2, 3, 2};
  ASSERT_EQ(GdipBitmapLockBits(b, &part, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok);
  EXPECT_EQ(data.Width, 3u);
  EXPECT_EQ(data.Height, 2u);
  // 3 pixels × 3 bytes = 9, rounded up to a multiple of 4 gives 12.
  EXPECT_EQ(data.Stride, 12);
  // Only one lock may be held at a time; a second lock is refused until the first is unlocked.
  EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeRead, PixelFormat24bppRGB, &second), WrongState);
  EXPECT_EQ(GdipBitmapUnlockBits(b, &data), Ok);
  EXPECT_EQ(GdipDisposeImage(b), Ok);
  UINT width = 0;
  EXPECT_EQ(GdipGetImageWidth(b, &width), InvalidParameter);  // disposed
  EXPECT_EQ(GdipDisposeImage(b), InvalidParameter);
  int local = 0;
  // A pointer the library never handed out is refused rather than freed.
  EXPECT_EQ(GdipDisposeImage(reinterpret_cast<GpImage*>(&local)), InvalidParameter);
}

TEST_F(BitmapApi, FileFailures) {
  Picture missing, empty, text, null_path;
  EXPECT_EQ(load(scratch_path("no-such-file.bmp"), missing), FileNotFound);
  // Both empty content and non-image content give UnknownImageFormat, whatever the extension says.
  EXPECT_EQ(load(write_scratch("empty.png", {}), empty), UnknownImageFormat);
  EXPECT_EQ(load(write_scratch("text.jpg", {'h', 'e', 'l', 'l', 'o'}), text), UnknownImageFormat);
  EXPECT_EQ(GdipCreateBitmapFromFile(nullptr, &null_path.bitmap), InvalidParameter);
  // Windows separators reach the same file.
  BmpSpec spec{.width = 1, .height = 1, .bits = 24, .pixels = {1, 2, 3, 0}};
  std::u16string path = wide(write_scratch("sep.bmp", bmp_file(spec)));
  for (auto& c : path)
    if (c == u'/') c = u'\\';
  GpBitmap* b = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile(path.c_str(), &b), Ok);
  GdipDisposeImage(b);
}

TEST_F(BitmapApi, InjectedFailuresLeaveNothingBehind) {
  BmpSpec spec{.width = 2, .height = 2, .bits = 24, .pixels = std::vector<uint8_t>(16, 9)};
  auto file = write_scratch("fault.bmp", bmp_file(spec));
  // The checks show each named call failing once while its scope is live. Every load must fail,
  // leave p.bitmap null and report exactly one fired fault, which proves the load really reached
  // that call.
  for (const char* function : {"CreateFileW", "ReadFile", "GdipAlloc", "GdipCreateBitmapFromFile"}) {
    FaultScope fault(function, 1);
    Picture p;
    Status s = load(file, p);
    EXPECT_NE(s, Ok) << function;
    EXPECT_EQ(p.bitmap, nullptr) << function;
    EXPECT_EQ(fault.failed(), 1) << function;
  }
  Picture p;
  ASSERT_EQ(load(file, p), Ok);
  BitmapData data{};
  {
    FaultScope fault("GdipBitmapLockBits", 1);
    // Both a failure of the lock call itself and a failure of its allocation must surface as
    // OutOfMemory.
    EXPECT_EQ(GdipBitmapLockBits(p.bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), OutOfMemory);
  }
  {
    FaultScope fault("GdipAlloc", 1);
    EXPECT_EQ(GdipBitmapLockBits(p.bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), OutOfMemory);
  }
  EXPECT_EQ(read_argb(p.bitmap).argb.size(), 4u);  // no lock was left behind
  for (const char* function : {"GdipCloneBitmapAreaI", "GdipAlloc"}) {
    FaultScope fault(function, 1);
    GpBitmap* copy = nullptr;
    // A failed copy must still set the output to null, not leave it dangling.
    EXPECT_EQ(GdipCloneBitmapAreaI(0, 0, 2, 2, PixelFormat24bppRGB, p.bitmap, &copy), OutOfMemory) << function;
    EXPECT_EQ(copy, nullptr);
  }
}

// Outside a start-up the library does no work, but still takes back what it handed out.
TEST(BitmapApiOutsideStartup, RefusesWorkButReleases) {
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  GpBitmap* b = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat24bppRGB, nullptr, &b), Ok);
  // b outlives the shutdown, so every later call on it must check whether the library is started.
  GdiplusShutdown(token);
  UINT width = 0;
  EXPECT_EQ(GdipGetImageWidth(b, &width), GdiplusNotInitialized);
  BitmapData data{};
  EXPECT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), GdiplusNotInitialized);
  GpBitmap* other = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile(u"missing.bmp", &other), GdiplusNotInitialized);
  // Disposal is the only call here that still succeeds after shutdown.
  EXPECT_EQ(GdipDisposeImage(b), Ok);
}

}  // namespace
}  // namespace imaging_test
