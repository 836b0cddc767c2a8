// Bitmaps from files and over caller memory, disposal, and what an image tells about itself:
// size, resolution, pixel format and palette.
#include "platform/engine/formats.h"
#include "platform/imaging/api_guard.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/decoders.h"
#include "platform/testing/faults.h"

#include <win/winbase.h>
#include <win/winerror.h>
#include <win/winnt.h>

#include <cstddef>
#include <cstring>

namespace platform::imaging {
namespace {

using Gdiplus::Status;

// Files larger than this are not pictures this library will hold in memory.
constexpr DWORD kMaxFileBytes = DWORD(1) << 30;

// Closes the handle on every return that follows a successful open.
struct FileCloser {
  HANDLE file;
  ~FileCloser() { CloseHandle(file); }
};

// The whole file through the kernel, so that its failures (and their injected faults) reach us.
Status read_whole_file(const WCHAR* name, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Gdiplus::FileNotFound
                                                                         : Gdiplus::Win32Error;
  }
  FileCloser closer{file};
  DWORD high = 0;
  // A failing GetFileSize returns INVALID_FILE_SIZE, which exceeds the 1 GiB cap, so it is
  // reported as OutOfMemory, as is any file whose size needs the high word.
  DWORD low = GetFileSize(file, &high);
  if (high != 0 || low > kMaxFileBytes) return Gdiplus::OutOfMemory;
  bytes = allocate_pixels(low);
  if (!bytes) return Gdiplus::OutOfMemory;
  size = 0;
  // ReadFile may return fewer bytes than asked, so the loop reads on from `size`. If the file ends
  // early, size stays short, e.g. 600 of 1000, and the decoder sees only those bytes.
  while (size < low) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.get() + size, low - DWORD(size), &got, nullptr)) return Gdiplus::Win32Error;
    if (got == 0) break;  // the file shrank while we read it
    size += got;
  }
  return Gdiplus::Ok;
}

Status from_decoded(Decoded& picture, Gdiplus::GpBitmap** result) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = picture.width;
  bitmap->height = picture.height;
  bitmap->format = picture.format;
  bitmap->stride = picture.stride;
  // The pixels and palette move into the bitmap, which keeps the pixels in `owned` and points
  // scan0 at them; `picture.pixels` is null afterwards.
  bitmap->owned = std::move(picture.pixels);
  bitmap->scan0 = bitmap->owned.get();
  bitmap->dpi_x = picture.dpi_x;
  bitmap->dpi_y = picture.dpi_y;
  bitmap->palette = std::move(picture.palette);
  *result = publish(std::move(bitmap));
  // A null from publish is reported as OutOfMemory.
  return *result ? Gdiplus::Ok : Gdiplus::OutOfMemory;
}

constexpr size_t kPaletteHeader = offsetof(Gdiplus::ColorPalette, Entries);

size_t palette_bytes(const Bitmap& b) {
  // ColorPalette declares one entry, so its size is the minimum even for an empty palette; after
  // the 8-byte header, 16 entries need 8 + 64 = 72 bytes.
  return std::max(sizeof(Gdiplus::ColorPalette), kPaletteHeader + sizeof(ARGB) * b.palette.entries.size());
}

template <class T, class Read>
Status query(Gdiplus::GpImage* image, T* out, Read read) {
  return guarded_call([&] {
    Bitmap* b = lookup(image);
    // Shared by the getters: an unknown image or a null output gives InvalidParameter and writes
    // nothing.
    if (!b || !out) return Gdiplus::InvalidParameter;
    *out = read(*b);
    return Gdiplus::Ok;
  });
}

}  // namespace
}  // namespace platform::imaging

namespace Gdiplus::DllExports {

using namespace platform::imaging;

GpStatus GDIPAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) {
  if (bitmap) *bitmap = nullptr;
  return guarded_call([&] {
    if (!filename || !bitmap) return InvalidParameter;
    if (platform::testing::fault_armed("GdipCreateBitmapFromFile")) return OutOfMemory;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (Status s = read_whole_file(filename, bytes, size); s != Ok) return s;
    Decoded picture;
    if (Status s = decode_picture(bytes.get(), size, DecodeLimits{}, picture); s != Ok) return s;
    return from_decoded(picture, bitmap);
  });
}

GpStatus GDIPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                           BYTE* scan0, GpBitmap** bitmap) {
  if (bitmap) *bitmap = nullptr;
  return guarded_call([&] {
    // The stride check below applies only to caller memory; owned memory uses the default stride.
    if (!bitmap || width <= 0 || height <= 0 || !storable_format(format)) return InvalidParameter;
    int32_t row_bytes = default_stride(uint32_t(width), format);
    if (row_bytes == 0) return OutOfMemory;
    if (scan0) {
      // Caller memory: rows at least as long as the pixels, in whole 32-bit words.
      int64_t magnitude = stride < 0 ? -int64_t(stride) : stride;
      if (stride % 4 != 0 || magnitude < engine::packed_row_bytes(width, int(GetPixelFormatSize(format))))
        return InvalidParameter;
    }
    if (platform::testing::fault_armed("GdipCreateBitmapFromScan0")) return OutOfMemory;
    auto b = std::make_unique<Bitmap>();
    b->width = uint32_t(width), b->height = uint32_t(height), b->format = format;
    if (scan0) {
      // The caller's memory is not copied; `owned` stays empty, so the pixels live only in the
      // caller's buffer.
      b->scan0 = scan0, b->stride = stride;
    } else {
      b->owned = allocate_pixels(size_t(row_bytes) * size_t(height));
      if (!b->owned) return OutOfMemory;
      b->scan0 = b->owned.get(), b->stride = row_bytes;
    }
    // A bitmap made in memory has the display's resolution.
    b->dpi_x = b->dpi_y = 96.0f;
    // An indexed bitmap starts with the grey_ramp for its depth as its palette.
    if (IsIndexedPixelFormat(format)) b->palette = grey_ramp(GetPixelFormatSize(format));
    *bitmap = publish(std::move(b));
    return *bitmap ? Ok : OutOfMemory;
  });
}

GpStatus GDIPAPI GdipDisposeImage(GpImage* image) {
  // Works outside a start-up too, so that nothing a client made can outlive the library.
  return withdraw(image) ? Ok : InvalidParameter;
}

GpStatus GDIPAPI GdipGetImageWidth(GpImage* image, UINT* width) {
  return query(image, width, [](const Bitmap& b) { return b.width; });
}

GpStatus GDIPAPI GdipGetImageHeight(GpImage* image, UINT* height) {
  return query(image, height, [](const Bitmap& b) { return b.height; });
}

GpStatus GDIPAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution) {
  return query(image, resolution, [](const Bitmap& b) { return b.dpi_x; });
}

GpStatus GDIPAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution) {
  return query(image, resolution, [](const Bitmap& b) { return b.dpi_y; });
}

GpStatus GDIPAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  return query(image, format, [](const Bitmap& b) { return b.format; });
}

GpStatus GDIPAPI GdipGetImagePaletteSize(GpImage* image, INT* size) {
  // Reports exactly what GdipGetImagePalette requires, so a caller can size its buffer by it.
  return query(image, size, [](const Bitmap& b) { return INT(palette_bytes(b)); });
}

GpStatus GDIPAPI GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size) {
  return guarded_call([&] {
    Bitmap* b = lookup(image);
    // The buffer must hold the header and all entries; a negative size is refused before the
    // conversion, since size_t(-1) would pass the comparison.
    if (!b || !palette || size < 0 || size_t(size) < palette_bytes(*b)) return InvalidParameter;
    palette->Flags = b->palette.flags;
    palette->Count = UINT(b->palette.entries.size());
    // The entries go right after Flags and Count, at the header offset, filling Count slots of the
    // caller's buffer.
    std::memcpy(reinterpret_cast<uint8_t*>(palette) + kPaletteHeader, b->palette.entries.data(),
                sizeof(ARGB) * b->palette.entries.size());
    return Ok;
  });
}

GpStatus GDIPAPI GdipSetImagePalette(GpImage* image, const ColorPalette* palette) {
  return guarded_call([&] {
    Bitmap* b = lookup(image);
    // Only indexed bitmaps have a palette; up to 256 entries whatever their depth.
    if (!b || !palette || !IsIndexedPixelFormat(b->format) || palette->Count == 0 || palette->Count > 256)
      return InvalidParameter;
    // Count entries are read from just after the caller's header and replace the old ones; the
    // bitmap's pixels are not checked against the new count.
    const auto* entries = reinterpret_cast<const ARGB*>(reinterpret_cast<const uint8_t*>(palette) + kPaletteHeader);
    b->palette.entries.assign(entries, entries + palette->Count);
    b->palette.flags = palette->Flags;
    return Ok;
  });
}

}  // namespace Gdiplus::DllExports
