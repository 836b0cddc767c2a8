#include <cstdint>

#include "core/band_pixels.h"
#include "core/engine_guards.h"
#include "core/memory_canvas.h"
#include "stamp/stamp_merge.h"
#include "stamp/stamp_placement.h"
#include "stamp/stamp_geometry.h"

namespace {

// The text's mask merged onto `out` over `extent` from (0, 0); `band` is the page under it, which
// an underlay reads, and `separate` says that the output is not the band itself.
BOOL merge_text_mask(const RipContext* context, SURFOBJ* out, SURFOBJ* band, SURFOBJ* mask, SIZEL extent,
                     MergeMode mode, bool separate, ULONG colour) {
  const RECTL rect{0, 0, extent.cx, extent.cy};
  // A blend onto a separate output has no page under it to blend with: it is painted.
  const bool overlay = mode == MergeMode::Underlay ? false : mode != MergeMode::Blend || separate;
  if (out->iBitmapFormat == BMF_1BPP) {
    // The text white where it overlays, then screened at its grey level from the page origin,
    // the dark dots black.
    if (overlay) paint_through_mask(out, mask, rect, kWhiteColour, kInkWhereMaskSet);
    const BYTE level = BYTE(colour & 0xFF);
    if (!HalftoneStampMask(mask, context->info.ditherParams, 255, level, context->info.bandOrigin, false)) return 0;
    paint_through_mask(out, mask, rect, kBlackColour, kInkWhereMaskSet);
    return 1;
  }
  if (overlay) {
    paint_through_mask(out, mask, rect, colour, kInkWhereMaskSet);
    return 1;
  }
  const bool merged = mode == MergeMode::Blend ? blend_through_mask(out, mask, extent, colour)
                                               : underlay_through_mask(out, band, mask, extent, colour);
  // Formats without whole-byte pixels cannot be blended or underlaid byte by byte: the
  // colour is painted instead for a blend, and an underlay leaves them unchanged.
  if (!merged && mode == MergeMode::Blend) paint_through_mask(out, mask, rect, colour, kInkWhereMaskSet);
  return 1;
}

}  // namespace

BOOL KoRipDrawDIBWaterMarkTxt(RipContext* context, HSURF band, HSURF output, LONG pageWidth,
                              LONG pageHeight, BYTE outline, BYTE mergeMode, LPCWSTR text,
                              const LOGFONTW* font, POINTL position, ULONG colour) {
  if (context == nullptr || band == nullptr || text == nullptr || font == nullptr) return 0;
  // 1. Surfaces: the output, or the band as its own output.
  SurfaceLock bandLock(band);
  SurfaceLock outputLock(output != nullptr ? output : nullptr);
  if (!bandLock || (output != nullptr && !outputLock)) return 0;
  SURFOBJ* bandSo = bandLock.get();
  SURFOBJ* out = output != nullptr ? outputLock.get() : bandSo;

  // 2. The merge rectangle: the same part of both surfaces must lie on the page.
  SIZEL outExtent{}, bandExtent{};
  if (!ClipBandToPage(&outExtent, context, out->sizlBitmap, pageWidth, pageHeight)) return 0;
  if (!ClipBandToPage(&bandExtent, context, bandSo->sizlBitmap, pageWidth, pageHeight)) return 0;
  if (outExtent.cx != bandExtent.cx || outExtent.cy != bandExtent.cy) return 0;

  // 3. The stamp bitmap, as large as the output surface.
  const SIZEL size = out->sizlBitmap;
  MemoryCanvas canvas(size.cx, size.cy, 1);
  if (!canvas.ok()) return 0;
  HDC dc = canvas.dc();
  SetBkMode(dc, TRANSPARENT);

  // 4. The font, its point height turned into a character height in device pixels.
  LOGFONTW lf = *font;
  lf.lfHeight = watermark_font_height(lf.lfHeight, context->info.resolution);
  canvas.select(CreateFontIndirectW(&lf));

  // 5. Metrics. A font the layer cannot realise (an em past the size it can make) neither
  // measures nor draws: the stamp would be empty, and that is a failure, not a stamp.
  int length = 0;
  while (text[length] != 0) ++length;
  SIZE extent{0, 0};
  if (!GetTextExtentPoint32W(dc, text, length, &extent)) return 0;
  SetTextColor(dc, 0);

  // 6. Placement: the start offset turned with the text brings its centre onto the position.
  LONG dx = -(extent.cx / 2), dy = -(extent.cy / 2);
  if (lf.lfEscapement != 0) RotateOffset(dx, dy, escapement_degrees(lf.lfEscapement));
  const POINTL pageOffset = context->info.pageOffset, origin = context->info.bandOrigin;
  const int x = int(int64_t(dx) + position.x - pageOffset.x - origin.x);
  const int y = int(int64_t(dy) + position.y - pageOffset.y - origin.y);

  // 7. The text as a path, stroked or filled in black (1 bits).
  BeginPath(dc);
  SetBkMode(dc, TRANSPARENT);
  const int penWidth = (3 * context->info.resolution + 299) / 300;
  canvas.select(CreatePen(PS_SOLID, penWidth, 0));
  canvas.select(CreateSolidBrush(0));
  if (outline != 0) {
    if (!ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(length), nullptr)) return 0;
    EndPath(dc);
    StrokePath(dc);
  } else {
    SetROP2(dc, R2_COPYPEN);
    if (!ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(length), nullptr)) return 0;
    EndPath(dc);
    SetPolyFillMode(dc, WINDING);
    FillPath(dc);
  }

  // 8. The mask.
  SURFOBJ* mask = nullptr;
  if (!replace_stamp_mask(context, size, canvas.bits(), &mask)) return 0;
  const SurfaceLock mask_lock = SurfaceLock::adopt(mask);  // StampMask itself stays in the context

  // 9. The merge.
  return merge_text_mask(context, out, bandSo, mask, outExtent, text_merge_mode(mergeMode), output != nullptr, colour);
}
