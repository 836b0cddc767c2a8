// The bitmap watermark: the renderer for 1-bit bands (stretched by the graphics layer, screened
// by the dither module with the page's phase) and the one for grey and colour bands (drawn by
// the image library, merged by overlay, blend or underlay). Both return a WatermarkResult:
// kWatermarkDone when drawn (or when there is nothing to draw), otherwise the step that failed.
#pragma once

#include <win/gdiplus.h>

#include "core/rip_context.h"
#include "watermark/watermark_image.h"

WatermarkResult RenderWatermarkMono(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, SURFOBJ* mask,
                        LONG pageWidth, LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening,
                        BYTE mergeMode, POINTL centre);

WatermarkResult RenderWatermarkColour(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, LONG pageWidth,
                          LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode,
                          POINTL centre);

// One tile of the colour renderer merged in `mode` (the band's own pixels in `band` are the
// underlay's reference): the source is stretched over the whole destination, which may reach
// past the output surface; only its part on the surface is sampled and merged, and no other band
// pixel is touched. False when the tile was left undrawn.
bool merge_tile(MergeMode mode, SURFOBJ* output, SURFOBJ* band, Gdiplus::GpBitmap* image, const RECTL& source,
                const RECTL& destination, bool liftBlack, TileMemory& memory);
