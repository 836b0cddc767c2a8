// Run-length bitmaps from outside bytes: the first four bytes choose the size, the order of
// rows and 4 or 8 bits per pixel; the rest is the stream. The decoded source is copied onto a
// band and stretched nowhere else: the copy must succeed and stay inside every surface.
#include <cstdint>
#include <cstring>

#include "platform/host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  LONG width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  bool rle4 = data[2] & 1, top_down = data[2] & 2;
  const uint8_t* stream = data + 4;
  LONG count = LONG(size - 4);
  if (count == 0) return 0;
  HBITMAP bm = EngCreateBitmap(SIZEL{width, height}, count, rle4 ? BMF_4RLE : BMF_8RLE,
                               top_down ? BMF_TOPDOWN : 0, const_cast<uint8_t*>(stream));
  if (!bm) return 0;
  SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(bm));
  host::Bitmap target(width, height, data[3] & 1 ? BMF_24BPP : BMF_8BPP);
  host::Xlate grey = host::Xlate::indexed(std::vector<ULONG>(rle4 ? 16 : 256, 0x404040), host::TargetKind::Rgb);
  RECTL r{0, 0, width, height};
  POINTL at{0, 0};
  if (src && !EngCopyBits(target.surface(), src, nullptr, data[3] & 1 ? grey.get() : nullptr, &r, &at)) __builtin_trap();
  if (src) EngUnlockSurface(src);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return 0;
}
