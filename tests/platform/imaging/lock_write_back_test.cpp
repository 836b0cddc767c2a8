// Pixel locks that write: what every lockable format gives back on unlocking, the 8-bit view of
// pictures without a palette, and a grey palette over caller memory.
#include "imaging_fixture.h"

#include <cstring>

namespace imaging_test {
namespace {

class LockWriteBack : public ImagingTest {};

constexpr ARGB kColour = 0xff336699;
constexpr uint8_t kColourGrey = 92;  // (30 * 0x33 + 59 * 0x66 + 11 * 0x99) / 100

// The bytes of one pixel of `colour` in a lock's format; indexed locks get `index`.
std::vector<uint8_t> encode(PixelFormat format, ARGB colour, uint8_t index) {
  switch (format) {
    case PixelFormat24bppRGB: return {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
      return {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
    default: return {index};
  }
}

struct WriteCase {
  const char* name;
  PixelFormat bitmap;
  bool caller_memory;  // a view of caller memory instead of library pixels
  PixelFormat lock;
  UINT mode;
  ARGB colour;          // written through the lock (direct-colour locks)
  uint8_t index;        // written through the lock (indexed locks)
  ARGB expected;        // read back from the bitmap afterwards
  PixelFormat after;    // the bitmap's format afterwards
};

constexpr UINT kRead = ImageLockModeRead, kWrite = ImageLockModeWrite, kUser = ImageLockModeUserInputBuf;

const WriteCase kWriteCases[] = {
    {"rgb24_as_argb_write", PixelFormat24bppRGB, false, PixelFormat32bppARGB, kWrite, 0x80336699, 0, kColour, PixelFormat24bppRGB},
    {"rgb24_as_rgb24_readwrite", PixelFormat24bppRGB, false, PixelFormat24bppRGB, kRead | kWrite, kColour, 0, kColour, PixelFormat24bppRGB},
    {"rgb24_view_as_grey_index", PixelFormat24bppRGB, true, PixelFormat8bppIndexed, kRead | kWrite, 0, 92, 0xff5c5c5c, PixelFormat24bppRGB},
    {"rgb32_as_rgb24_write", PixelFormat32bppRGB, false, PixelFormat24bppRGB, kWrite, kColour, 0, kColour, PixelFormat32bppRGB},
    {"argb_keeps_alpha", PixelFormat32bppARGB, false, PixelFormat32bppARGB, kRead | kWrite, 0x80336699, 0, 0x80336699, PixelFormat32bppARGB},
    {"argb_as_rgb24_is_opaque", PixelFormat32bppARGB, true, PixelFormat24bppRGB, kWrite, kColour, 0, kColour, PixelFormat32bppARGB},
    {"argb_as_grey_index", PixelFormat32bppARGB, false, PixelFormat8bppIndexed, kRead | kWrite, 0, 4, 0xff040404, PixelFormat32bppARGB},
    {"indexed8_keeps_index", PixelFormat8bppIndexed, false, PixelFormat8bppIndexed, kWrite, 0, 7, 0xff070707, PixelFormat8bppIndexed},
    {"indexed8_takes_colour", PixelFormat8bppIndexed, false, PixelFormat32bppARGB, kRead | kWrite, kColour, 0, kColour, PixelFormat32bppARGB},
    {"indexed8_view_snaps_colour", PixelFormat8bppIndexed, true, PixelFormat32bppARGB, kRead | kWrite, kColour, 0, 0xff5c5c5c, PixelFormat8bppIndexed},
    {"indexed4_widens_to_take_index", PixelFormat4bppIndexed, false, PixelFormat8bppIndexed, kWrite, 0, 9, 0xff999999, PixelFormat8bppIndexed},
    {"indexed1_view_takes_white", PixelFormat1bppIndexed, true, PixelFormat24bppRGB, kWrite, 0xffffffff, 0, 0xffffffff, PixelFormat1bppIndexed},
    {"user_buffer_write_only", PixelFormat24bppRGB, false, PixelFormat24bppRGB, kUser | kWrite, kColour, 0, kColour, PixelFormat24bppRGB},
    {"user_buffer_read_write", PixelFormat32bppARGB, true, PixelFormat32bppRGB, kUser | kRead | kWrite, kColour, 0, kColour, PixelFormat32bppARGB},
    {"read_only_writes_nothing", PixelFormat24bppRGB, false, PixelFormat24bppRGB, kRead, kColour, 0, 0xff000000, PixelFormat24bppRGB},
    {"user_buffer_read_only", PixelFormat8bppIndexed, true, PixelFormat24bppRGB, kUser | kRead, kColour, 0, 0xff000000, PixelFormat8bppIndexed},
};

// A 2 x 2 bitmap of black (transparent black for 32-bit ARGB); column 1 is locked, written
// and unlocked; column 0 must come through untouched.
TEST_F(LockWriteBack, EveryFormatGivesBackWhatTheLockWrote) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> memory(16, 0);
    GpBitmap* b = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, c.caller_memory ? 8 : 0, c.bitmap,
                                        c.caller_memory ? memory.data() : nullptr, &b), Ok);
    const Pixels before = read_argb(b);
    const std::vector<uint8_t> pixel = encode(c.lock, c.colour, c.index);
    std::vector<uint8_t> user(16, 0);
    BitmapData data{};
    if (c.mode & kUser) {
      for (int row = 0; row < 2; ++row) std::memcpy(&user[size_t(row) * 8], pixel.data(), pixel.size());
      data.Scan0 = user.data(), data.Stride = 8;
    }
    GpRect column{1, 0, 1, 2};
    ASSERT_EQ(GdipBitmapLockBits(b, &column, c.mode, c.lock, &data), Ok);
    auto* rows = static_cast<uint8_t*>(data.Scan0);
    if (c.mode & kUser) {
      EXPECT_EQ(data.Scan0, user.data());
      // Only a lock that reads fills the caller's buffer; a write-only one keeps its pixels.
      if (c.mode & kRead) EXPECT_NE(std::memcmp(rows, pixel.data(), pixel.size()), 0);
      else EXPECT_EQ(std::memcmp(rows, pixel.data(), pixel.size()), 0);
    }
    for (int row = 0; row < 2; ++row) std::memcpy(rows + ptrdiff_t(row) * data.Stride, pixel.data(), pixel.size());
    ASSERT_EQ(GdipBitmapUnlockBits(b, &data), Ok);
    const Pixels after = read_argb(b);
    for (uint32_t y = 0; y < 2; ++y) {
      EXPECT_EQ(after.at(1, y), c.expected) << "row " << y;
      EXPECT_EQ(after.at(0, y), before.at(0, y)) << "row " << y;
    }
    PixelFormat format = 0;
    GdipGetImagePixelFormat(b, &format);
    EXPECT_EQ(format, c.after);
    GdipDisposeImage(b);
  }
}

// Pictures without a palette show their grey levels through an 8-bit lock: the documented
// palette is the grey ramp (index v is the opaque grey v), and an index written back becomes
// that grey in the picture's own format.
TEST_F(LockWriteBack, EightBitViewOfDirectColourUsesTheGreyRamp) {
  const ARGB colours[4] = {0xffff0000, 0xff00ff00, 0x800000ff, kColour};
  GpBitmap* picture = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 1, 0, PixelFormat32bppARGB, nullptr, &picture), Ok);
  BitmapData data{};
  ASSERT_EQ(GdipBitmapLockBits(picture, nullptr, kWrite, PixelFormat32bppARGB, &data), Ok);
  std::memcpy(data.Scan0, colours, sizeof colours);
  ASSERT_EQ(GdipBitmapUnlockBits(picture, &data), Ok);

  ASSERT_EQ(GdipBitmapLockBits(picture, nullptr, kRead, PixelFormat8bppIndexed, &data), Ok);
  auto* index = static_cast<uint8_t*>(data.Scan0);
  EXPECT_EQ(std::vector<uint8_t>(index, index + 4), (std::vector<uint8_t>{76, 150, 28, kColourGrey}));
  ASSERT_EQ(GdipBitmapUnlockBits(picture, &data), Ok);

  GpBitmap* eight = nullptr;
  ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 4, 1, PixelFormat8bppIndexed, picture, &eight), Ok);
  std::vector<uint8_t> storage(8 + 256 * 4);
  auto* palette = reinterpret_cast<ColorPalette*>(storage.data());
  ASSERT_EQ(GdipGetImagePalette(eight, palette, INT(storage.size())), Ok);
  EXPECT_EQ(palette->Flags, UINT(PaletteFlagsGrayScale));
  ASSERT_EQ(palette->Count, 256u);
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(palette->Entries[v], 0xff000000u | v * 0x010101u) << v;
  GdipDisposeImage(eight);

  // Every pixel set to index 4: the whole picture becomes one opaque grey and keeps its format.
  ASSERT_EQ(GdipBitmapLockBits(picture, nullptr, kRead | kWrite, PixelFormat8bppIndexed, &data), Ok);
  std::memset(data.Scan0, 4, 4);
  ASSERT_EQ(GdipBitmapUnlockBits(picture, &data), Ok);
  EXPECT_EQ(read_argb(picture).argb, std::vector<uint32_t>(4, 0xff040404));
  PixelFormat format = 0;
  GdipGetImagePixelFormat(picture, &format);
  EXPECT_EQ(format, PixelFormat32bppARGB);
  GdipDisposeImage(picture);
}

// An 8-bit grey band in caller memory, seen as an indexed bitmap with a grey palette.
TEST_F(LockWriteBack, GreyPaletteOverCallerMemory) {
  // Three rows of three grey bytes, rows 4 bytes apart (the band's stride).
  uint8_t band[12] = {0, 10, 20, 0xEE, 100, 110, 120, 0xEE, 253, 254, 255, 0xEE};
  GpBitmap* view = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 3, 4, PixelFormat8bppIndexed, band, &view), Ok);
  std::vector<uint8_t> storage(8 + 256 * 4);
  auto* palette = reinterpret_cast<ColorPalette*>(storage.data());
  palette->Flags = PaletteFlagsGrayScale;
  palette->Count = 256;
  // Brighter by one so that the palette, not a default, is seen to decide the colours.
  for (uint32_t v = 0; v < 256; ++v) palette->Entries[v] = 0xff000000u | std::min(255u, v + 1) * 0x010101u;
  ASSERT_EQ(GdipSetImagePalette(view, palette), Ok);
  std::vector<uint8_t> back(storage.size());
  auto* read = reinterpret_cast<ColorPalette*>(back.data());
  ASSERT_EQ(GdipGetImagePalette(view, read, INT(back.size())), Ok);
  EXPECT_EQ(read->Flags, UINT(PaletteFlagsGrayScale));
  EXPECT_EQ(std::memcmp(read, palette, storage.size()), 0);

  GpBitmap* colour = nullptr;
  ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, 3, 3, PixelFormat24bppRGB, view, &colour), Ok);
  EXPECT_EQ(read_argb(colour).argb, (std::vector<uint32_t>{0xff010101, 0xff0b0b0b, 0xff151515, 0xff656565, 0xff6f6f6f,
                                                           0xff797979, 0xfffefefe, 0xffffffff, 0xffffffff}));
  GdipDisposeImage(colour);

  // Colours written to the view take the nearest palette entry; the padding bytes stay.
  BitmapData data{};
  GpRect middle{1, 1, 1, 1};
  ASSERT_EQ(GdipBitmapLockBits(view, &middle, kWrite, PixelFormat24bppRGB, &data), Ok);
  auto* px = static_cast<uint8_t*>(data.Scan0);
  px[0] = 51, px[1] = 51, px[2] = 51;
  ASSERT_EQ(GdipBitmapUnlockBits(view, &data), Ok);
  EXPECT_EQ(band[5], 50);
  EXPECT_EQ(band[3], 0xEE);
  EXPECT_EQ(band[7], 0xEE);
  GdipDisposeImage(view);
}

}  // namespace
}  // namespace imaging_test
