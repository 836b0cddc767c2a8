// A script's pattern as the driver holds it: the pattern bitmap the engine draws from, and the
// driver's realisation of it (kind 13, a pattern the raster module tiles itself), handed over
// when the module asks for the brush's realisation.
#pragma once

#include <memory>
#include <vector>

#include "page_script.h"
#include "platform/host/host.h"

namespace riprender {

class PatternBrushData {
 public:
  PatternBrushData(const Operation& op, host::TargetKind band_kind);
  bool ok() const { return bitmap_ && *bitmap_; }

  // A pattern brush for `band`; the realisation callback copies record() into it.
  host::Brush brush(SURFOBJ* band) const;

  // The realised brush: the record's fixed header, the rows top-down, then the palette.
  const std::vector<uint8_t>& record() const { return record_; }

 private:
  std::unique_ptr<host::Bitmap> bitmap_;  // 1 or 4 bits per pixel, top-down
  std::vector<ULONG> colours_;            // red in the low byte
  std::vector<uint8_t> record_;
  host::Xlate xlate_;                     // the pattern's colours to the band's format
};

}  // namespace riprender
