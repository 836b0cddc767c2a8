// ReduceSource and its screening steps.
#include "colour_reduction.h"

#include "band_pixels.h"

#include <cstdint>
#include <cstring>

#include "dither_library.h"
#include "engine_guards.h"
#include "palette_source.h"

namespace {

// Black and white both ways round: the engine copies such a source onto a 1-bit band exactly,
// so reducing it would only blur it through the screen.
bool is_black_and_white(const RipContext* context, SURFOBJ* source, ULONG bandFormat,
                        XLATEOBJ* xlate) {
  if (bandFormat != BMF_1BPP || source->iBitmapFormat != BMF_1BPP || xlate == nullptr ||
      context->info.brightness != 0 || context->info.contrast != 0)
    return false;
  ULONG entries[2];
  source_palette(xlate, BMF_1BPP, 2, entries);
  return (entries[0] == 0 || entries[0] == kWhiteColour) && (entries[1] == 0 || entries[1] == kWhiteColour);
}

bool reducible_format(ULONG format) {
  switch (format) {
    case BMF_1BPP: case BMF_4BPP: case BMF_8BPP: case BMF_16BPP: case BMF_24BPP: case BMF_32BPP:
      return true;
    default:
      return false;
  }
}

// Remainder with the sign of the dividend, as the page phase is defined; wide, so that a band
// origin near the end of the 32-bit range cannot overflow the sum.
int64_t rem16(int64_t v) { return v % 16; }

}  // namespace

HBITMAP ReduceSource(RipContext* context, SURFOBJ* source, ULONG bandFormat, XLATEOBJ* xlate,
                     const RECTL* targetRect, const POINTL* sourcePoint) {
  if (bandFormat != BMF_1BPP && bandFormat != BMF_8BPP) return nullptr;
  if (context == nullptr || source == nullptr) return nullptr;
  if (is_black_and_white(context, source, bandFormat, xlate)) return nullptr;
  if (!reducible_format(source->iBitmapFormat)) return nullptr;

  EngineBitmap grey_bitmap =
      EngineBitmap::create(source->sizlBitmap.cx, source->sizlBitmap.cy, BMF_8BPP);
  if (!grey_bitmap) return nullptr;
  SurfaceLock grey(grey_bitmap.get());
  if (!grey || !ConvertToGrey(context, grey.get(), source, bandFormat, xlate)) return nullptr;
  if (bandFormat == BMF_8BPP) {
    grey.unlock();
    return grey_bitmap.release();
  }
  if (targetRect == nullptr) return nullptr;
  return DitherToMono(context, grey.get(), targetRect, sourcePoint);
}

HBITMAP DitherToMono(const RipContext* context, SURFOBJ* grey, const RECTL* targetRect,
                     const POINTL* sourcePoint) {
  if (grey == nullptr || grey->iBitmapFormat != BMF_8BPP || targetRect == nullptr) return nullptr;
  EngineBitmap mono_bitmap =
      EngineBitmap::create(grey->sizlBitmap.cx, grey->sizlBitmap.cy, BMF_1BPP);
  if (!mono_bitmap) return nullptr;
  SurfaceLock mono(mono_bitmap.get());
  if (!mono) return nullptr;

  // The page position, modulo 16, at which the source's pixel (0, 0) lands.
  int64_t x = rem16(int64_t{targetRect->left} + context->info.bandOrigin.x);
  int64_t y = rem16(int64_t{targetRect->top} + context->info.bandOrigin.y);
  if (sourcePoint != nullptr) {
    x -= rem16(sourcePoint->x);
    y -= rem16(sourcePoint->y);
    if (x < 0) x += 16;
    if (y < 0) y += 16;
  }
  const BOOL screened = Dither8To1(context, grey, mono.get(), POINTL{LONG(x), LONG(y)});
  mono.unlock();
  if (!screened) return nullptr;
  return mono_bitmap.release();
}

BOOL Dither8To1(const RipContext* context, SURFOBJ* grey, SURFOBJ* mono, POINTL phase) {
  std::memset(mono->pvBits, kWhite, mono->cjBits);
  const DitherLibrary& library = current_dither_library();
  if (library.module == nullptr) return TRUE;
  return library.Convert8to1(context->info.ditherParams, mono, grey, &phase);
}
