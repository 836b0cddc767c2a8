// One band of the page as the driver draws it: every placed operation's calls issued on the
// band surface through the engine objects the operating system would build, with a clip object
// for the band's part of the page. Each kind's drawing is one row of the table in
// band_painter.cpp.
#pragma once

#include <string>

#include "morvane_module.h"
#include "placed_operation.h"

namespace riprender {

class BandPainter {
 public:
  // A band surface whose first row is page row `band_top`, `rows` of them on the page.
  BandPainter(const MorvaneModule& m, RipContext* ctx, const host::Bitmap& band, BandFormat format, int dpi,
              bool pattern_split, LONG band_top, LONG rows, LONG page_height)
      : m_(m), ctx_(ctx), band_(band), format_(format), dpi_(dpi), pattern_split_(pattern_split), top_(band_top),
        visible_{0, band_top, band.surface()->sizlBitmap.cx, band_top + rows},
        full_(rows == band.surface()->sizlBitmap.cy), page_height_(page_height) {}

  // Issues the operation's calls on this band; false with `error` when one of them fails.
  bool draw(const Placed& p, std::string& error);

  const host::Bitmap* marker_ = nullptr;  // the marker plane's band, when the page has one

 private:
  // What a drawing call gets beside the operation: the clip object, the operation's whole
  // rectangle and its part on this band, both in band coordinates.
  struct BandCall {
    CLIPOBJ* clip = nullptr;
    RECTL target{};
    RECTL within{};
  };
  struct Drawing;
  static const Drawing& drawing(OpKind kind);

  bool fail(const Placed& p, const std::string& why, std::string& error);
  POINTL brush_origin() const;
  host::Brush solid(ULONG colour, const host::Bitmap* halftone) const;
  bool fill(const Placed& p, BandCall call);
  bool pattern(const Placed& p, BandCall call);
  bool image(const Placed& p, BandCall call);
  bool gradient(const Placed& p, BandCall call);
  bool blend(const Placed& p, BandCall call);
  bool path(const Placed& p, BandCall call);
  bool text(const Placed& p, BandCall call);
  bool watermark(const Placed& p, BandCall);
  bool date_line(const Placed& p, BandCall);
  bool bitmap_watermark(const Placed& p, BandCall);
  static LOGFONTW stamp_font(const Operation& op);
  SIZEL page_size() const;

  const MorvaneModule& m_;
  RipContext* ctx_;
  const host::Bitmap& band_;
  BandFormat format_;
  int dpi_;
  bool pattern_split_;  // the driver lets the module fill its pattern brushes itself
  LONG top_;
  RECTL visible_;  // the band's part of the page, page coordinates
  bool full_;
  LONG page_height_;
};

}  // namespace riprender
