// Solid brushes, rectangle fills and bit-block transfers, drawn by the engine.
#include "platform/gdi/draw_target.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <new>

#include "platform/engine/rop.h"

namespace gdi {

ULONG colour_to_pixel(const Bitmap& target, COLORREF colour) {
  int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (target.bpp > 8) return ULONG(b | (g << 8) | (r << 16));
  ULONG best = 0;
  int best_distance = INT32_MAX;
  for (size_t i = 0; i < target.colours.size(); ++i) {
    const RGBQUAD& c = target.colours[i];
    int dr = c.rgbRed - r, dg = c.rgbGreen - g, db = c.rgbBlue - b;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best = ULONG(i), best_distance = distance;
  }
  return best;
}

namespace {

// The bitmap selected into a device context; null (with the last error set) for a bad handle.
Bitmap* selected_bitmap(HDC hdc) {
  Object* dc = find(hdc, Kind::Dc);
  Object* bitmap = dc ? find(dc->dc.state.bitmap, Kind::Bitmap) : nullptr;
  if (!bitmap) SetLastError(ERROR_INVALID_HANDLE);
  return bitmap ? &bitmap->bitmap : nullptr;
}

// Source pixels as target pixels: indexed sources through a table built from their colours;
// 24 and 32-bit sources share the target's blue-green-red order and need none.
bool source_translation(const Bitmap& source, const Bitmap& target, std::vector<ULONG>& table) {
  if (source.bpp > 8) return target.bpp > 8;
  table.resize(source.colours.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const RGBQUAD& c = source.colours[i];
    table[i] = colour_to_pixel(target, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
  }
  return true;
}

// Clips [start, start + extent) of the target and its source run to both widths; false when
// nothing is left.
bool clip_span(LONG& start, LONG& source_start, LONG& extent, LONG target_size, LONG source_size) {
  LONG shift = std::max({LONG(0), -start, -source_start});
  start += shift, source_start += shift, extent -= shift;
  extent = std::min({extent, target_size - start, source_size - source_start});
  return extent > 0;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  if (fault_injected("CreateSolidBrush")) return nullptr;
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Brush));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->brush.colour = color & 0x00FFFFFF;
  std::lock_guard lock(table_mutex());
  HBRUSH h = static_cast<HBRUSH>(add(std::move(o)));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// Fills left and top edges inclusive, right and bottom exclusive; an empty or inverted
// rectangle draws nothing and succeeds. The rectangle is in logical units; the clip region
// applies.
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  std::lock_guard lock(table_mutex());
  Bitmap* target = selected_bitmap(hDC);
  Object* brush = find(hbr, Kind::Brush);
  if (!target || !brush || !lprc) {
    SetLastError(lprc ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  Target t;
  find_target(hDC, t);
  const Attributes& a = t.attributes();
  POINT p0 = to_device(a, lprc->left, lprc->top), p1 = to_device(a, lprc->right, lprc->bottom);
  RECTL r = drawable(t, nullptr);
  r = intersect(r, RECTL{p0.x, p0.y, p1.x, p1.y});
  if (is_empty(r) || brush->brush.hollow) return 1;
  BRUSHOBJ bo{colour_to_pixel(*target, brush->brush.colour), nullptr, 0};
  return EngBitBlt(target->so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &bo, nullptr, 0xF0F0) ? 1 : 0;
}

// The transfer is clipped to both bitmaps and the target's clip region; positions are logical
// units of each device context. A zero or negative extent draws nothing. The
// pattern is the target context's brush. Indexed sources reach any target through their
// colour tables (nearest colour for indexed targets); 24 and 32-bit sources reach 24 and
// 32-bit targets only.
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  std::lock_guard lock(table_mutex());
  BYTE rop3 = BYTE(rop >> 16);
  Bitmap* target = selected_bitmap(hdc);
  if (!target) return FALSE;
  Bitmap* source = nullptr;
  if (engine::rop3_uses_source(rop3)) {
    source = selected_bitmap(hdcSrc);
    if (!source) return FALSE;
  }
  BRUSHOBJ bo{0, nullptr, 0};
  if (engine::rop3_uses_pattern(rop3)) {
    Object* brush = find(find(hdc, Kind::Dc)->dc.state.brush, Kind::Brush);
    bo.iSolidColor = colour_to_pixel(*target, brush->brush.colour);
  }
  std::vector<ULONG> table;
  XLATEOBJ xo{};
  if (source) {
    try {
      if (!source_translation(*source, *target, table)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    xo.flXlate = table.empty() ? XO_TRIVIAL : XO_TABLE;
    xo.cEntries = ULONG(table.size());
    xo.pulXlate = table.data();
  }
  Target tt, st;
  find_target(hdc, tt);
  // Positions far beyond any bitmap are brought in, so the spans below cannot overflow.
  auto tame = [](LONG v) { return std::clamp<LONG>(v, -(1 << 30), 1 << 30); };
  POINT at = to_device(tt.attributes(), x, y);
  x = tame(at.x), y = tame(at.y);
  if (source) {
    find_target(hdcSrc, st);
    POINT from = to_device(st.attributes(), x1, y1);
    x1 = tame(from.x), y1 = tame(from.y);
  }
  // The target's clip region (and the bitmap) bound the target rectangle; the source moves
  // with it.
  const RECTL area = drawable(tt);
  const SIZEL ssize = source ? source->so->sizlBitmap : SIZEL{area.right, area.bottom};
  LONG sx = source ? x1 : x, sy = source ? y1 : y;
  LONG w = cx, h = cy;
  LONG ax = x - area.left, ay = y - area.top;
  if (!clip_span(ax, sx, w, area.right - area.left, ssize.cx) || !clip_span(ay, sy, h, area.bottom - area.top, ssize.cy))
    return TRUE;
  x = ax + area.left, y = ay + area.top;
  RECTL r{x, y, x + w, y + h};
  POINTL src{sx, sy};
  ROP4 rop4 = engine::rop4_of_rop3(rop3);
  return EngBitBlt(target->so, source ? source->so : nullptr, nullptr, nullptr, source ? &xo : nullptr, &r,
                   source ? &src : nullptr, nullptr, &bo, nullptr, rop4);
}
