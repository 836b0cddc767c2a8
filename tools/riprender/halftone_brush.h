// Solid colours on 1-bit bands, as a printer driver realises them: a colour that is neither
// black nor white becomes a pattern brush of the dither module's halftone for the colour's grey,
// in the page's dither parameters. The pattern is made for page phase (0, 0); drawn with the
// band's brush origin (the page's (0, 0) in band coordinates) its dots run on across bands and
// line up with the screen of dithered pictures.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <dither.h>
#include <win/winbase.h>

#include "platform/host/host.h"

namespace riprender {

class HalftoneBrushes {
 public:
  HalftoneBrushes() = default;
  ~HalftoneBrushes();
  HalftoneBrushes(const HalftoneBrushes&) = delete;
  HalftoneBrushes& operator=(const HalftoneBrushes&) = delete;

  // Binds the dither module at `path`; false with `error` when it cannot be loaded.
  bool load(const std::string& path, const DITH_PARAMS& params, std::string& error);

  // Whether a solid colour (red in the low byte) needs a halftone on a 1-bit band.
  static bool needed(ULONG colour) { return (colour & 0xFFFFFF) != 0 && (colour & 0xFFFFFF) != 0xFFFFFF; }

  // The 16 x 16 halftone pattern of the colour's grey, made on first use; null when the module
  // refuses it or the bitmap cannot be made.
  const host::Bitmap* pattern(ULONG colour);

 private:
  HMODULE module_ = nullptr;
  PFN_DITH_GetBrush get_brush_ = nullptr;
  DITH_PARAMS params_{};
  std::array<std::unique_ptr<host::Bitmap>, 256> patterns_;
};

}  // namespace riprender
