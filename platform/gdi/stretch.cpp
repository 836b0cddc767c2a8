// Stretched transfers (StretchBlt, StretchDIBits), the stretch mode and the brush origin.
//
// Both transfers go to the engine's EngStretchBltROP with the context's stretch mode, its brush
// as the pattern and its brush origin as the halftone origin. Source pixels reach the target as
// colours: onto 24 and 32-bit targets indexed sources through a table of target pixels and
// direct-colour sources unchanged (both share the blue-green-red order); onto indexed targets
// through an engine translation to the nearest entry of the target's colour table, so that
// HALFTONE averages colours and, onto 1-bit targets, screens their grey.
#include "platform/gdi/objects.h"

#include "platform/engine/formats.h"
#include "platform/engine/objects.h"
#include "platform/engine/rop.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gdi {
namespace {

Object* dc_of(HDC hdc) {
  Object* o = find(hdc, Kind::Dc);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

Bitmap* surface_of(Object* dc) {
  Object* bitmap = dc ? find(dc->dc.state.bitmap, Kind::Bitmap) : nullptr;
  if (!bitmap) SetLastError(ERROR_INVALID_HANDLE);
  return bitmap ? &bitmap->bitmap : nullptr;
}

ULONG colour_value(const RGBQUAD& c) { return ULONG(c.rgbRed) | ULONG(c.rgbGreen) << 8 | ULONG(c.rgbBlue) << 16; }

// What a source is made of, for its translation.
struct SourceKind {
  int bpp = 0;
  const std::vector<RGBQUAD>* colours = nullptr;  // indexed sources
};

// The translation from a source to a target for one call, released with it.
class Translation {
 public:
  Translation() = default;
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;
  ~Translation() {
    if (engine_) engine::delete_xlate(&engine_->xo);
  }

  bool make(const SourceKind& source, const Bitmap& target) {
    try {
      if (target.bpp > 8) {
        if (source.bpp > 8) return true;  // the same byte order: unchanged
        for (const RGBQUAD& c : *source.colours)
          table_.push_back(colour_to_pixel(target, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)));
        public_.flXlate = XO_TABLE;
        public_.cEntries = ULONG(table_.size());
        public_.pulXlate = table_.data();
        return true;
      }
      engine::SourcePalette palette;
      if (source.bpp <= 8) {
        palette.type = PAL_INDEXED;
        for (const RGBQUAD& c : *source.colours) palette.colours.push_back(colour_value(c));
      } else {
        palette.type = PAL_BGR;
      }
      std::vector<ULONG> entries;
      for (const RGBQUAD& c : target.colours) entries.push_back(colour_value(c));
      engine_ = engine::create_xlate(palette, engine::TargetKind::Palette, std::move(entries));
      return engine_ != nullptr;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  XLATEOBJ* get() {
    if (engine_) return &engine_->xo;
    return public_.pulXlate ? &public_ : nullptr;
  }

 private:
  std::vector<ULONG> table_;
  XLATEOBJ public_{};
  engine::XlateImpl* engine_ = nullptr;
};

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The engine's rectangles for a transfer of (xs, ys, ws, hs) onto (x, y, w, h): the source made
// well-ordered, the target inverted on every axis along which the two extents differ in sign.
bool rectangles(int x, int y, int w, int h, int xs, int ys, int ws, int hs, RECTL& target, RECTL& source) {
  if (w == 0 || h == 0 || ws == 0 || hs == 0) return false;
  int64_t r = int64_t(x) + w, b = int64_t(y) + h, sr = int64_t(xs) + ws, sb = int64_t(ys) + hs;
  if (!fits(r) || !fits(b) || !fits(sr) || !fits(sb)) return false;
  target = {x, y, LONG(r), LONG(b)};
  source = {LONG(std::min<int64_t>(xs, sr)), LONG(std::min<int64_t>(ys, sb)), LONG(std::max<int64_t>(xs, sr)),
            LONG(std::max<int64_t>(ys, sb))};
  if (ws < 0) std::swap(target.left, target.right);
  if (hs < 0) std::swap(target.top, target.bottom);
  return true;
}

// The transfer itself, with the lock held; `source` may be null when the operation reads none.
BOOL stretch(Object* dc, SURFOBJ* source, const SourceKind& kind, RECTL target_rect, RECTL source_rect, DWORD rop) {
  Bitmap* target = surface_of(dc);
  if (!target) return FALSE;
  BYTE rop3 = BYTE(rop >> 16);
  BRUSHOBJ bo{0, nullptr, 0};
  if (engine::rop3_uses_pattern(rop3)) {
    Object* brush = find(dc->dc.state.brush, Kind::Brush);
    bo.iSolidColor = brush ? colour_to_pixel(*target, brush->brush.colour) : 0;
  }
  Translation xlate;
  if (source && !xlate.make(kind, *target)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  POINTL origin{dc->dc.state.brush_origin.x, dc->dc.state.brush_origin.y};
  ROP4 rop4 = engine::rop4_of_rop3(rop3);
  if (!EngStretchBltROP(target->so, source, nullptr, nullptr, xlate.get(), nullptr, &origin, &target_rect,
                        &source_rect, nullptr, ULONG(dc->dc.state.stretch_mode), &bo, rop4)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// One colour channel of a direct-colour pixel: where its bits lie, and how they widen to eight
// bits, rounded to the nearest level (as the image library reads such files).
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint64_t max = 0;
  bool make(uint32_t m) {
    mask = m;
    if (!m) return true;  // a channel without bits is 0
    shift = unsigned(std::countr_zero(m));
    const uint32_t bits = m >> shift;
    max = bits;
    return (bits & (bits + 1)) == 0;  // one run of bits
  }
  uint32_t operator()(uint32_t pixel) const {
    return mask ? uint32_t((uint64_t((pixel & mask) >> shift) * 510 + max) / (2 * max)) : 0;
  }
};

// An engine surface over a caller's device-independent bitmap, for the time of one call.
// Indexed, 24-bit and plain 32-bit rows are read where they are. 16-bit rows (5-5-5 bits of
// red, green and blue unless BI_BITFIELDS gives masks) and bit-field rows, whose masks follow a
// 40-byte header (or stand at the same place inside a longer one), are turned into 32-bit
// colours first, only the rows the transfer reads.
class CallerDib {
 public:
  CallerDib(const BITMAPINFO* info, const void* bits) : bits_(static_cast<const BYTE*>(bits)) {
    if (!info || !bits) return;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    bpp_ = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || bitmap_format(bpp_ == 16 ? 32 : bpp_) == 0 ||
        (h.biCompression != BI_RGB && !(fields && (bpp_ == 16 || bpp_ == 32))) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN || (bpp_ <= 8 && h.biClrUsed > (1u << bpp_)))
      return;
    top_down_ = h.biHeight < 0;
    height_ = std::abs(h.biHeight);
    width_ = h.biWidth;
    stride_ = engine::aligned_row_bytes(h.biWidth, bpp_);
    if (stride_ * height_ > INT32_MAX) return;
    if (bpp_ == 16 || fields) {
      uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
      if (fields) std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof masks);
      const uint32_t limit = bpp_ == 16 ? 0xFFFFu : 0xFFFFFFFFu;
      for (int i = 0; i < 3; ++i)
        if ((masks[i] & ~limit) || !channels_[i].make(masks[i])) return;
      if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])) return;
      convert_ = !(bpp_ == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
    }
    try {
      if (bpp_ <= 8) {
        size_t count = h.biClrUsed ? h.biClrUsed : size_t(1) << bpp_;
        const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
        colours_.assign(table, table + count);
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    valid_ = true;
  }
  ~CallerDib() {
    if (so_) EngUnlockSurface(so_);
    if (surface_) EngDeleteSurface(reinterpret_cast<HSURF>(surface_));
  }
  CallerDib(const CallerDib&) = delete;
  CallerDib& operator=(const CallerDib&) = delete;

  bool valid() const { return valid_; }
  LONG height() const { return height_; }

  // Makes the surface the transfer reads `source` from (engine rows, counted from the top). Rows
  // that are converted are those `source` covers inside the bitmap, and `source` moves with
  // them; a rectangle reaching outside still does so, and the engine refuses it.
  bool make_surface(RECTL& source) {
    if (!valid_) return false;
    if (!convert_) {
      // The engine only reads a source; the bits stay the caller's.
      surface_ = EngCreateBitmap(SIZEL{width_, height_}, LONG(stride_), bitmap_format(bpp_),
                                 (top_down_ ? BMF_TOPDOWN : 0) | BMF_USERMEM, const_cast<BYTE*>(bits_));
    } else {
      const LONG first = std::max<LONG>(source.top, 0), end = std::min<LONG>(source.bottom, height_);
      if (end <= first) return false;
      try {
        converted_.assign(size_t(end - first) * size_t(width_), 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (LONG row = first; row < end; ++row) {
        const BYTE* in = bits_ + stride_ * (top_down_ ? row : height_ - 1 - row);
        uint32_t* out = converted_.data() + size_t(row - first) * size_t(width_);
        for (LONG x = 0; x < width_; ++x) {
          const uint32_t v = bpp_ == 16 ? uint32_t(in[2 * x] | in[2 * x + 1] << 8)
                                        : uint32_t(in[4 * x]) | uint32_t(in[4 * x + 1]) << 8 |
                                              uint32_t(in[4 * x + 2]) << 16 | uint32_t(in[4 * x + 3]) << 24;
          out[x] = channels_[0](v) << 16 | channels_[1](v) << 8 | channels_[2](v);
        }
      }
      source.top -= first;
      source.bottom -= first;
      bpp_ = 32;
      surface_ = EngCreateBitmap(SIZEL{width_, end - first}, width_ * 4, BMF_32BPP, BMF_TOPDOWN | BMF_USERMEM,
                                 converted_.data());
    }
    if (surface_) so_ = EngLockSurface(reinterpret_cast<HSURF>(surface_));
    return so_ != nullptr;
  }

  SURFOBJ* so() const { return so_; }
  SourceKind kind() const { return {bpp_, &colours_}; }

 private:
  const BYTE* bits_;
  bool valid_ = false;
  bool convert_ = false;
  int bpp_ = 0;
  LONG width_ = 0;
  LONG height_ = 0;
  int64_t stride_ = 0;
  bool top_down_ = false;
  Channel channels_[3];  // red, green, blue
  std::vector<RGBQUAD> colours_;
  std::vector<uint32_t> converted_;
  HBITMAP surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

}  // namespace

}  // namespace gdi

using namespace gdi;

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  std::lock_guard lock(table_mutex());
  Object* dc = dc_of(hdc);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int previous = dc->dc.state.stretch_mode;
  dc->dc.state.stretch_mode = mode;
  return previous;
}

int WINAPI GetStretchBltMode(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* dc = dc_of(hdc);
  return dc ? dc->dc.state.stretch_mode : 0;
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  std::lock_guard lock(table_mutex());
  Object* dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->dc.state.brush_origin;
  dc->dc.state.brush_origin = {x, y};
  return TRUE;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  std::lock_guard lock(table_mutex());
  Object* dc = dc_of(hdcDest);
  if (!dc) return FALSE;
  Bitmap* source = nullptr;
  if (engine::rop3_uses_source(BYTE(rop >> 16))) {
    source = surface_of(dc_of(hdcSrc));
    if (!source) return FALSE;
  }
  RECTL target_rect, source_rect;
  if (!rectangles(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, target_rect, source_rect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SourceKind kind;
  if (source) kind = {source->bpp, &source->colours};
  return stretch(dc, source ? source->so : nullptr, kind, target_rect, source_rect, rop);
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  if (iUsage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(table_mutex());
  Object* dc = dc_of(hdc);
  if (!dc) return 0;
  bool reads_source = engine::rop3_uses_source(BYTE(rop >> 16));
  CallerDib dib(reads_source ? lpbmi : nullptr, lpBits);
  RECTL target_rect, source_rect;
  if ((reads_source && !dib.valid()) ||
      !rectangles(xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, target_rect, source_rect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (reads_source) {
    // The source rectangle is in the bitmap's own coordinates, whose origin is the lower-left
    // corner whichever way its rows are stored; the engine's rows count from the top.
    int64_t top = int64_t(dib.height()) - source_rect.bottom, bottom = int64_t(dib.height()) - source_rect.top;
    if (!fits(top) || !fits(bottom)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    source_rect.top = LONG(top), source_rect.bottom = LONG(bottom);
    if (!dib.make_surface(source_rect)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  if (!stretch(dc, reads_source ? dib.so() : nullptr, dib.kind(), target_rect, source_rect, rop)) return 0;
  return int(std::min<int64_t>(std::abs(int64_t(SrcHeight)), INT32_MAX));
}
