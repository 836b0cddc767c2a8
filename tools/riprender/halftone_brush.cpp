/*
 * Binds the dither module's brush call and caches one 1-bit pattern bitmap per grey level, built
 * from the bytes that call returns. load must succeed before pattern can give anything, since
 * pattern returns null while the brush call is unbound.
 */
#include "halftone_brush.h"

#include <cstring>

#include "platform/engine/objects.h"
#include "platform/text/unicode.h"

namespace riprender {

HalftoneBrushes::~HalftoneBrushes() {
  patterns_ = {};
  if (module_) FreeLibrary(module_);
}

bool HalftoneBrushes::load(const std::string& path, const DITH_PARAMS& params, std::string& error) {
  params_ = params;
  module_ = LoadLibraryW(platform::text::utf8_to_utf16(path).c_str());
  if (module_) get_brush_ = reinterpret_cast<PFN_DITH_GetBrush>(GetProcAddress(module_, "DITH_GetBrush"));
  if (!get_brush_) {
    error = "cannot load the dither module " + path + " for the halftones of solid colours";
    return false;
  }
  return true;
}

const host::Bitmap* HalftoneBrushes::pattern(ULONG colour) {
  // The grey by the luminance weights, as the engine and the raster module reduce colours.
  const BYTE grey = BYTE(engine::grey_of(colour));
  // There is one slot per grey value from 0 to 255, so colours with the same grey share a pattern.
  // A failed build leaves the slot empty and is tried again on the next call.
  std::unique_ptr<host::Bitmap>& slot = patterns_[grey];
  if (slot) return slot.get();
  BYTE bits[DITH_BRUSH_BYTES];
  if (!get_brush_ || !get_brush_(&params_, grey, bits, sizeof bits)) return nullptr;
  auto bitmap = std::make_unique<host::Bitmap>(DITH_BRUSH_SIDE, DITH_BRUSH_SIDE, BMF_1BPP);
  if (!*bitmap) return nullptr;
  // Only the pattern's width in bytes is copied from each source row, so any padding up to
  // DITH_BRUSH_STRIDE is left out.
  for (LONG y = 0; y < DITH_BRUSH_SIDE; ++y)
    std::memcpy(bitmap->row(y), bits + y * DITH_BRUSH_STRIDE, DITH_BRUSH_SIDE / 8);
  slot = std::move(bitmap);
  return slot.get();
}

}  // namespace riprender
