// Placing stamps on the band: how much of the band lies on the page, and the threshold
// halftoning of 1-bit stamp masks, anchored at the page origin so that a grey stamp is screened
// without seams from band to band.
#pragma once

#include "core/rip_context.h"

// The part of a band of `band` size whose merge rectangle runs from (0, 0) to the extent, given
// the context's bandOrigin and the page size. The extent is always written. False (nothing to
// stamp) when the band starts right of or below the page. The extent never exceeds the band or
// the page and is never negative.
bool ClipBandToPage(SIZEL* extent, const RipContext* context, SIZEL band, LONG pageWidth,
                    LONG pageHeight);

// Halftones a 1-bit mask in place with the dither module's threshold matrix, tiled from
// `origin` (the band's page position): with t the threshold under a pixel,
//   normal sense:   a 1 bit becomes 0 where t <= onesLevel, a 0 bit becomes 1 where t > zerosLevel;
//   inverted sense: a 1 bit becomes 0 where t > onesLevel, a 0 bit becomes 1 where t <= zerosLevel.
// Every pixel of the mask's width and height is processed; row padding is left alone. False,
// with the mask unchanged, when no dither module is bound, it gives no matrix (or an empty
// one), or memory runs out.
bool HalftoneStampMask(SURFOBJ* mask, void* ditherParams, BYTE zerosLevel, BYTE onesLevel,
                       POINTL origin, bool inverted);
