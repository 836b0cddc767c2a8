/*
 * Keeps a cached 1-bit mask per field sized to the current band: band_mask reuses it when the size
 * matches and otherwise replaces it, and delete_band_masks frees both cached masks.
 */
#include "band_masks.h"

#include "engine_guards.h"

namespace {

bool has_size(HBITMAP mask, SIZEL size) {
  SurfaceLock lock(mask);
  // A mask that cannot be locked counts as the wrong size and is replaced.
  return lock && lock->sizlBitmap.cx == size.cx && lock->sizlBitmap.cy == size.cy;
}

void delete_mask(HBITMAP& field) {
  if (field != nullptr) EngDeleteSurface(as_surface(field));
  field = nullptr;
}

}  // namespace

HBITMAP band_mask(HBITMAP& field, const SURFOBJ* band) {
  if (band == nullptr) return nullptr;
  if (field != nullptr && has_size(field, band->sizlBitmap)) return field;
  delete_mask(field);
  field = EngineBitmap::create(band->sizlBitmap.cx, band->sizlBitmap.cy, BMF_1BPP).release();
  return field;
}

void delete_band_masks(RipContext* context) {
  delete_mask(context->StampMask);
  delete_mask(context->StrokeMask);
}
