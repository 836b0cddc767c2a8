/*
 * Locks the band and, when given, a separate output surface (otherwise the band itself is drawn
 * on), then sends a 1-bit output to the mono renderer with a fresh stamp mask kept in the context,
 * and every other format to the colour renderer.
 */
#include "core/engine_guards.h"
#include "core/transfers.h"
#include "watermark/bitmap_watermark.h"

BOOL KoRipDrawDIBWaterMarkBmp(RipContext* context, HSURF band, HSURF output, LONG pageWidth, LONG pageHeight,
                              LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode, POINTL centre) {
  if (context == nullptr) return FALSE;
  SurfaceLock bandLock(band);
  SurfaceLock outputLock(output);
  if (!bandLock || (output != nullptr && !outputLock)) return FALSE;  // kWatermarkLockFailed
  SURFOBJ* bandSo = bandLock.get();
  SURFOBJ* out = output != nullptr ? outputLock.get() : bandSo;
  const bool separate = output != nullptr;
  WatermarkResult code = kWatermarkDone;
  if (out->iBitmapFormat == BMF_1BPP) {
    // The context's previous mask is dropped before a new one of the output's size replaces it.
    drop_stamp_mask(context);
    context->StampMask = EngCreateBitmap(out->sizlBitmap, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SurfaceLock maskLock(context->StampMask);
    if (context->StampMask != nullptr && !maskLock) return FALSE;  // kWatermarkMaskUnlocked
    code = RenderWatermarkMono(context, out, bandSo, separate, maskLock.get(), pageWidth, pageHeight, path,
                               scalePercent, lightening, mergeMode, centre);
  } else {
    code = RenderWatermarkColour(context, out, bandSo, separate, pageWidth, pageHeight, path, scalePercent, lightening,
                                 mergeMode, centre);
  }
  return code >= kWatermarkDone;
}
