// The bitmap watermark: the renderer for 1-bit bands (stretched by the graphics layer, screened
// by the dither module with the page's phase) and the one for grey and colour bands (drawn by
// the image library, merged by overlay, blend or underlay). Result codes: 0 drawn (or nothing to
// draw), -1 no screen from the dither module, -2 no grey work surface, -3 the new StampMask
// cannot be locked, -4 no memory context or the tile bitmap cannot be selected, -5 no tile
// bitmap, -6 no display context, -7 nothing of the watermark on this band (or too large to
// draw), -8 a surface lock failed, -9 the picture cannot be loaded.
#pragma once

#include <win/gdiplus.h>

#include "core/rip_context.h"
#include "watermark/watermark_image.h"

int RenderWatermarkMono(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, SURFOBJ* mask,
                        LONG pageWidth, LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening,
                        BYTE mergeMode, POINTL centre);

int RenderWatermarkColour(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, LONG pageWidth,
                          LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode,
                          POINTL centre);

// The tile routines of the colour renderer: 0, or -1 when the tile was left undrawn. The source
// is stretched over the whole destination, which may reach past the output surface; only its
// part on the surface is sampled and merged, and no other band pixel is touched.
int OverlayTile(SURFOBJ* output, Gdiplus::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack,
                TileMemory& memory);
int BlendTile(SURFOBJ* output, Gdiplus::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack,
              TileMemory& memory);
int UnderlayTile(SURFOBJ* output, SURFOBJ* band, Gdiplus::GpBitmap* image, const RECTL& source,
                 const RECTL& destination, bool liftBlack, TileMemory& memory);
