// DIB sections: bitmaps whose bits the caller reads and writes directly, laid out as in a
// bitmap file (rows padded to 4 bytes, bottom-up unless the height is negative).
#include "platform/gdi/objects.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/engine/formats.h"

namespace gdi {

ULONG bitmap_format(int bpp) { return bpp == 16 ? 0 : engine::format_of_bpp(bpp); }

std::unique_ptr<Object> make_bitmap(LONG width, LONG height, int bpp, bool top_down,
                                    const std::vector<RGBQUAD>& colours) {
  ULONG format = bitmap_format(bpp);
  if (format == 0 || width <= 0 || height <= 0) return nullptr;
  int64_t stride = engine::aligned_row_bytes(width, bpp);
  int64_t total = stride * height;
  if (total > INT32_MAX) return nullptr;
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Bitmap));
  if (!o) return nullptr;
  Bitmap& b = o->bitmap;
  b.bits.reset(new (std::nothrow) uint8_t[size_t(total)]);
  if (!b.bits) return nullptr;
  std::memset(b.bits.get(), 0, size_t(total));
  b.bpp = bpp;
  if (bpp <= 8) {
    try {
      b.colours.assign(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    std::memcpy(b.colours.data(), colours.data(), std::min(colours.size(), b.colours.size()) * sizeof(RGBQUAD));
  }
  b.surface = EngCreateBitmap(SIZEL{width, height}, LONG(stride), format,
                              (top_down ? BMF_TOPDOWN : 0) | BMF_USERMEM, b.bits.get());
  if (!b.surface) return nullptr;
  b.so = EngLockSurface(reinterpret_cast<HSURF>(b.surface));
  if (!b.so) {
    EngDeleteSurface(reinterpret_cast<HSURF>(b.surface));
    return nullptr;
  }
  return o;
}

Bitmap::~Bitmap() {
  if (so) EngUnlockSurface(so);
  if (surface) EngDeleteSurface(reinterpret_cast<HSURF>(surface));
}

}  // namespace gdi

using namespace gdi;

// Only uncompressed layouts (BI_RGB) of 1, 4, 8, 24 and 32 bits are accepted. A colour table
// shorter than the format's (biClrUsed) leaves the remaining entries black. The device context
// is not needed for DIB_RGB_COLORS and may be null; file-mapping sections are not supported.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset) {
  (void)offset;
  if (ppvBits) *ppvBits = nullptr;
  if (fault_injected("CreateDIBSection")) return nullptr;
  if (!pbmi || usage != DIB_RGB_COLORS || hSection) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  int bpp = h.biBitCount;
  bool layout_ok = h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biCompression == BI_RGB &&
                   bitmap_format(bpp) != 0 && h.biWidth > 0 && h.biHeight != 0 &&
                   h.biHeight != INT32_MIN && (bpp > 8 || h.biClrUsed <= (1u << bpp));
  if (!layout_ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<RGBQUAD> colours;
  if (bpp <= 8) {
    size_t count = h.biClrUsed ? h.biClrUsed : size_t(1) << bpp;
    // The table follows the header, whose size the record gives.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(pbmi) + h.biSize);
    try {
      colours.assign(table, table + count);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  std::lock_guard lock(table_mutex());
  if (hdc && !find(hdc, Kind::Dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto o = make_bitmap(h.biWidth, height, bpp, h.biHeight < 0, colours);
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* bits = o->bitmap.bits.get();
  HBITMAP handle = static_cast<HBITMAP>(add(std::move(o)));
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (ppvBits) *ppvBits = bits;
  return handle;
}
