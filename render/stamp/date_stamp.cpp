#include <cstdint>

#include <win/winuser.h>

#include "core/band_pixels.h"
#include "core/engine_guards.h"

#include "core/memory_canvas.h"
#include "stamp/stamp_geometry.h"
#include "stamp/stamp_merge.h"
#include "stamp/stamp_placement.h"

namespace {

// Grey by the luminance weights, truncating, for 1 and 8-bit bands; the colour itself on
// others.
ULONG stamp_level(ULONG colour, ULONG format) {
  if (format != BMF_1BPP && format != BMF_8BPP) return colour;
  return luminance_of_colour(colour);
}

constexpr UINT kDateLineFormat = DT_SINGLELINE | DT_NOPREFIX;  // 0x820

}  // namespace

BOOL KoRipDrawDIBDateTimeTxt(RipContext* context, HSURF band, LPCWSTR text, BYTE boxed,
                             const LOGFONTW* font, const RECT* rect, USHORT format,
                             ULONG textColour, ULONG boxColour) {
  if (context == nullptr || text == nullptr || font == nullptr || rect == nullptr) return 0;
  // 1. The band.
  SurfaceLock bandLock(band);
  if (!bandLock) return 0;
  SURFOBJ* out = bandLock.get();
  const SIZEL size = out->sizlBitmap;

  // 2. The stamp bitmap, as large as the band.
  MemoryCanvas canvas(size.cx, size.cy, 1);
  if (!canvas.ok()) return 0;
  HDC dc = canvas.dc();

  // 3. The font: horizontal, its point height turned into a cell height in device pixels.
  LOGFONTW lf = *font;
  lf.lfEscapement = 0;
  lf.lfHeight = date_line_font_height(lf.lfHeight, context->info.resolution);
  canvas.select(CreateFontIndirectW(&lf));

  // 4. The glyphs, black on the cleared bitmap.
  RECT layout = *rect;
  const UINT flags = UINT(format) | kDateLineFormat;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  DrawTextW(dc, text, -1, &layout, flags);

  // 5. The mask.
  SURFOBJ* mask = nullptr;
  if (!replace_stamp_mask(context, size, canvas.bits(), &mask)) return 0;
  const SurfaceLock mask_lock = SurfaceLock::adopt(mask);  // StampMask itself stays in the context

  // 6. Levels.
  const ULONG textLevel = stamp_level(textColour, out->iBitmapFormat);
  const ULONG boxLevel = stamp_level(boxColour, out->iBitmapFormat);
  const RECTL whole{0, 0, size.cx, size.cy};
  const POINTL origin = context->info.bandOrigin;
  const bool oneBit = out->iBitmapFormat == BMF_1BPP;

  // 7. The text.
  if (oneBit) {
    if (boxed != 0) paint_through_mask(out, mask, whole, kWhiteColour, kInkWhereMaskSet);
    if (!HalftoneStampMask(mask, context->info.ditherParams, 255, BYTE(textLevel), origin, false))
      return 0;
    paint_through_mask(out, mask, whole, kBlackColour, kInkWhereMaskSet);
  } else {
    paint_through_mask(out, mask, whole, textLevel, kInkWhereMaskSet);
  }
  if (boxed == 0) return 1;

  // 8. The box: the text drawn again on an opaque white background into a bitmap of 1 bits,
  // so that its background cells become 0 bits.
  canvas.fill(0xFF);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kWhiteColour);
  SetTextColor(dc, 0);
  layout = *rect;
  DrawTextW(dc, text, -1, &layout, flags);
  const size_t rowBytes = canvas.stride();
  for (LONG y = 0; y < size.cy; ++y) {
    BYTE* row = row_at(mask, y);
    const BYTE* from = canvas.bits() + size_t(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) row[i] = from[i];
  }
  if (oneBit) {
    paint_through_mask(out, mask, whole, kWhiteColour, kInkWhereMaskClear);
    if (!HalftoneStampMask(mask, context->info.ditherParams, BYTE(boxLevel), 255, origin, true))
      return 0;
    paint_through_mask(out, mask, whole, kBlackColour, kInkWhereMaskClear);
  } else {
    paint_through_mask(out, mask, whole, boxLevel, kInkWhereMaskClear);
  }
  return 1;
}
