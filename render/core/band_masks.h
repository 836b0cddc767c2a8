// The context's two cached band-size 1-bit masks, StampMask and StrokeMask.
#pragma once

#include "rip_context.h"

// Returns the mask held in `field` when it has exactly the band's size, else deletes it and
// creates a new top-down 1-bit mask of the band's size (bits zero) in its place. A mask left
// from a band of another size is never reused, so no drawing reaches outside a mask. Null when
// the engine cannot create one (the field is null then).
HBITMAP band_mask(HBITMAP& field, const SURFOBJ* band);

// Deletes both masks and clears their fields.
void delete_band_masks(RipContext* context);
