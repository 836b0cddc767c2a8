// KoRipTextOut and the emboldening of small text. Thin stems of small glyphs break up on the
// printer; drawn through a mask that also covers each glyph pixel's left and lower neighbour,
// they keep their weight.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/band_masks.h"
#include "core/band_pixels.h"
#include "core/clipped_transfer.h"
#include "core/engine_guards.h"
#include "core/transfer_area.h"
#include "glyph_output.h"
#include "mix_rop.h"

namespace {

enum TextMode : BYTE { EngineOnly = 0, EmboldenSmall = 1, EmboldenSmallWhite = 2 };

// Small white text is emboldened at this resolution only.
constexpr SHORT kWhiteTextResolution = 600;

// A foreground brush the white-text rule can judge: solid, or a pattern the driver realised
// with a real width.
bool usable_brush(BRUSHOBJ* brush) {
  if (brush == nullptr) return false;
  if (brush->iSolidColor != kPatternBrushSolidColour) return true;
  const void* realised = brush->pvRbrush ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush);
  if (realised == nullptr) return false;
  ULONG width;
  std::memcpy(&width, realised, sizeof width);
  return width != 0xFFFFFFFF;
}

bool wants_emboldening(const RipContext* context, const TextCall& c) {
  switch (context->info.textMode) {
    case EmboldenSmall:
      return true;
    case EmboldenSmallWhite:
      return context->info.graphicsResolution == kWhiteTextResolution && usable_brush(c.foreground) &&
             (BRUSHOBJ_ulGetBrushColor(c.foreground) & kWhiteColour) == kWhiteColour;
    default:
      return false;
  }
}

// The font's size in whole points, taken as an unsigned 16-bit value. A size that no 32-bit
// integer holds (a resolution of 0, an absurd em) is never small.
bool is_small(const RipContext* context, FONTOBJ* font) {
  const double points = FontEmPixels(font) * 72.0 / context->info.graphicsResolution;
  if (!(std::fabs(points) < 2147483648.0)) return false;
  const USHORT truncated = USHORT(int32_t(points));
  return context->info.textSizeLimit >= truncated;
}

BOOL engine_text(const TextCall& c) {
  return EngTextOut(c.band, c.string, c.font, c.clip, c.extra, c.opaque, c.foreground,
                    c.opaqueBrush, c.origin, c.mix);
}

}  // namespace

FLOAT em_vector_pixels(LONG x, LONG y) {
  // The smallest n with n^2 >= x^2 + y^2. Squares of 28.4 coordinates pass 32 bits for ems
  // above about 2900 pixels, so the sum is kept in 64 bits (it stays below 2^63) and its root
  // taken in floating point, then corrected to the exact integer.
  const uint64_t ax = uint64_t(std::llabs(int64_t{x})), ay = uint64_t(std::llabs(int64_t{y}));
  uint64_t n;
  if (ax == 0) {
    n = ay;
  } else if (ay == 0) {
    n = ax;
  } else {
    const uint64_t sum = ax * ax + ay * ay;
    n = uint64_t(std::sqrt(static_cast<long double>(sum)));
    while (n * n < sum) ++n;
    while (n > 0 && (n - 1) * (n - 1) >= sum) --n;
  }
  return FLOAT(double(n % 16) * 0.0625 + double(n / 16));
}

FLOAT FontEmPixels(FONTOBJ* font) {
  if (font == nullptr || (font->flFontType & FO_TYPE_DEVICE) != 0) return -1.0f;
  XFORMOBJ* xform = FONTOBJ_pxoGetXform(font);
  if (xform == nullptr) return -1.0f;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return -1.0f;
  POINTL em{0, ifi->fwdUnitsPerEm};
  POINTFIX device{};
  if (!XFORMOBJ_bApplyXform(xform, XF_LTOFX, 1, &em, &device)) return -1.0f;
  return em_vector_pixels(device.x, device.y);
}

BOOL EmboldenTextOut(RipContext* context, const TextCall& c) {
  if (!wants_emboldening(context, c) || !is_small(context, c.font)) return engine_text(c);

  const BYTE fg = foreground_rop3(c.mix), bg = background_rop3(c.mix);
  if (c.opaque != nullptr) {
    // No mask here: the background operation alone, in both bytes. The brush takes the caller's
    // origin, the one it gives for both brushes (the glyphs below and the engine's own text
    // use it too): the driver sets it to the page's (0, 0) on the band, so a halftoned box runs
    // on across band seams instead of starting again at the top of every band.
    RECTL opaque = *c.opaque;
    EngBitBlt(c.band, nullptr, nullptr, c.clip, nullptr, &opaque, nullptr, nullptr, c.opaqueBrush,
              c.origin, ROP4(bg) << 8 | bg);
  }

  SurfaceLock glyphs(band_mask(context->StampMask, c.band));
  if (!glyphs) return FALSE;
  SurfaceLock widened(band_mask(context->StrokeMask, c.band));
  if (!widened) return FALSE;
  std::memset(glyphs->pvBits, 0, glyphs->cjBits);
  std::memset(widened->pvBits, 0, widened->cjBits);

  // Glyph pixels and extra rectangles become 1, the opaque rectangle stays 0.
  BRUSHOBJ ink{kWhiteColour, nullptr, 0};
  BRUSHOBJ paper{0, nullptr, 0};
  EngTextOut(glyphs.get(), c.string, c.font, c.clip, c.extra, c.opaque, &ink, &paper, c.origin,
             kCopyPenMix);

  const SIZEL size = c.band->sizlBitmap;
  const RECTL r = transfer_area(nullptr, size, c.clip, size);
  OrBlitShifted(widened.get(), glyphs.get(), r, -1, 0);
  OrBlitShifted(widened.get(), glyphs.get(), r, 0, 1);
  OrBlitShifted(widened.get(), glyphs.get(), r, 0, 0);

  if (!is_empty(r)) {
    RECTL target = r;
    POINTL mask_at{r.left, r.top};
    EngBitBlt(c.band, nullptr, widened.get(), c.clip, nullptr, &target, nullptr, &mask_at,
              c.foreground, c.origin, 0xAA00 | fg);
  }
  return TRUE;
}

MORVANEAPI BOOL KoRipTextOut(RipContext* context, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo,
                             CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                             BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (pso == nullptr || pstro == nullptr || pfo == nullptr || !is_valid_context(context) ||
      (pfo->flFontType & FO_TYPE_DEVICE) != 0)
    return FALSE;
  context->status |= StatusMarked;
  return EmboldenTextOut(context, TextCall{pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                                           pboOpaque, pptlOrg, mix});
}
