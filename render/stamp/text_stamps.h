// The text stamps: the watermark text centred on a page position and the date line in a band
// rectangle, drawn by the graphics layer into a 1-bit mask and merged onto the band.
#pragma once

#include <win/wingdi.h>

#include "core/rip_context.h"

// How a stamp is merged onto the band.
enum StampMergeMode : BYTE {
  StampBlend = 1,     // the pixels under the text move almost halfway toward the colour
  StampUnderlay = 2,  // only white pixels under the text take the colour
  StampOverlay = 3,   // any other value: the text is painted in the colour
};

// Rotates (x, y) in place counter-clockwise (y growing downward) by `degrees`, 0 to 359, with
// the module's 19-entry cosine table (5-degree steps) and linear interpolation between entries;
// the results are truncated toward zero. Angles outside 0 to 359 are brought into it first.
void RotateOffset(LONG& x, LONG& y, int degrees);

// The font record with its point height turned into device pixels: a negative character height
// for the watermark (resolution * points / -72), a positive cell height for the date line
// (resolution * points / 72); integer arithmetic truncating toward zero.
LONG WatermarkFontHeight(LONG points, LONG resolution);
LONG DateLineFontHeight(LONG points, LONG resolution);

// The watermark's rotation in whole degrees from 0 to 359 for an escapement in tenths of a
// degree: truncating division by 10, then the remainder modulo 360 brought non-negative.
int EscapementDegrees(LONG escapement);

MORVANEAPI BOOL KoRipDrawDIBWaterMarkTxt(RipContext* context, HSURF band, HSURF output,
                                         LONG pageWidth, LONG pageHeight, BYTE outline,
                                         BYTE mergeMode, LPCWSTR text, const LOGFONTW* font,
                                         POINTL position, ULONG colour);

MORVANEAPI BOOL KoRipDrawDIBDateTimeTxt(RipContext* context, HSURF band, LPCWSTR text, BYTE boxed,
                                        const LOGFONTW* font, const RECT* rect, USHORT format,
                                        ULONG textColour, ULONG boxColour);
