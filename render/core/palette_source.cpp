/*
 * Fills a source palette from the engine's report, otherwise by translating each index itself.
 */
#include "palette_source.h"

#include "band_pixels.h"

namespace {

ULONG vector_entry(const XLATEOBJ* xlate, ULONG index) {
  if (xlate == nullptr || xlate->pulXlate == nullptr) return index;
  return index < xlate->cEntries ? xlate->pulXlate[index] : 0;
}

}  // namespace

void source_palette(XLATEOBJ* xlate, ULONG bandFormat, ULONG n, ULONG* entries) {
  // A short count from the engine is discarded; all n entries are rebuilt.
  if (xlate != nullptr && XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, n, entries) == n) return;
  for (ULONG i = 0; i < n; ++i) {
    const ULONG t = vector_entry(xlate, i);
    if (bandFormat == BMF_1BPP)
      entries[i] = t != 0 ? kWhiteColour : kBlackColour;
    else
      entries[i] = t | (t << 8) | (t << 16);
  }
}
