/*
 * Wraps engine objects for a driver's caller: bitmaps created and locked as surfaces, brushes,
 * translations, clips, transforms and a path builder. Each factory hands its engine object to a
 * unique_ptr whose deleter calls the matching engine delete. Path collects figures in memory and
 * builds the engine path only on a get() after a change.
 */
#include "platform/host/host.h"

#include <cmath>
#include <limits>
#include <new>

#include "platform/engine/clip_region.h"

namespace host {

// Any format other than 1 and 8 bits per pixel is treated as RGB.
TargetKind target_kind_for(ULONG format) {
  switch (format) {
    case BMF_1BPP: return TargetKind::Mono;
    case BMF_8BPP: return TargetKind::Grey;
    default: return TargetKind::Rgb;
  }
}

Bitmap::Bitmap(LONG width, LONG height, ULONG format, bool top_down, LONG stride) {
  bitmap_ = EngCreateBitmap(SIZEL{width, height}, stride, format, top_down ? BMF_TOPDOWN : 0, nullptr);
  if (!bitmap_) return;
  so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
  // A bitmap that cannot be locked is deleted and its handle nulled, so the destructor does not
  // delete it again and the object tests false.
  if (!so_) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
    bitmap_ = nullptr;
  }
}

// The source is left empty, so its destructor releases nothing the new object now owns.
Bitmap::Bitmap(Bitmap&& other) noexcept : bitmap_(other.bitmap_), so_(other.so_) {
  other.bitmap_ = nullptr;
  other.so_ = nullptr;
}

Bitmap::~Bitmap() {
  // The surface is unlocked before the bitmap it belongs to is deleted.
  if (so_) EngUnlockSurface(so_);
  if (bitmap_) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
}

Brush Brush::solid(ULONG pixel, ULONG colour) {
  Brush b;
  b.impl_.reset(engine::create_solid_brush(pixel, colour));
  return b;
}

Brush Brush::solid_colour(ULONG colour, ULONG target_format) {
  // A translation object is made only to encode the logical colour as a pixel of the target's
  // kind, which becomes the brush's pixel value.
  engine::XlateImpl probe;
  probe.target = target_kind_for(target_format);
  return solid(probe.encode(colour), colour);
}

Brush Brush::pattern(SURFOBJ* pattern, XLATEOBJ* pattern_xlate, SURFOBJ* mask, SURFOBJ* target,
                     RealiseBrushFn realise, void* context) {
  Brush b;
  b.impl_.reset(engine::create_pattern_brush(pattern, pattern_xlate, mask, target, realise, context));
  return b;
}

Xlate Xlate::make(const engine::SourcePalette& p, TargetKind target, std::vector<ULONG> pal) {
  Xlate x;
  x.impl_.reset(engine::create_xlate(p, target, std::move(pal)));
  return x;
}

Xlate Xlate::indexed(std::vector<ULONG> colours, TargetKind target, std::vector<ULONG> target_palette) {
  engine::SourcePalette p;
  p.type = PAL_INDEXED;
  p.colours = std::move(colours);
  return make(p, target, std::move(target_palette));
}

Xlate Xlate::bitfields(ULONG red, ULONG green, ULONG blue, TargetKind target) {
  engine::SourcePalette p;
  p.type = PAL_BITFIELDS;
  p.masks[0] = red, p.masks[1] = green, p.masks[2] = blue;
  return make(p, target);
}

Xlate Xlate::rgb(TargetKind target) {
  engine::SourcePalette p;
  p.type = PAL_RGB;
  return make(p, target);
}

Xlate Xlate::bgr(TargetKind target) {
  engine::SourcePalette p;
  p.type = PAL_BGR;
  return make(p, target);
}

Clip Clip::trivial() {
  Clip c;
  c.impl_.reset(engine::create_clip(DC_TRIVIAL, {}));
  return c;
}

Clip Clip::rect(const RECTL& r) {
  Clip c;
  c.impl_.reset(engine::create_clip(DC_RECT, {r}));
  return c;
}

Clip Clip::complex(const std::vector<RECTL>& rects) {
  Clip c;
  c.impl_.reset(engine::create_clip(DC_COMPLEX, rects));
  return c;
}

Clip Clip::from_path(PATHOBJ* path, bool even_odd, const RECTL& within) {
  Clip c;
  c.impl_.reset(engine::create_path_clip(path, even_odd, within));
  return c;
}

Clip Clip::intersect(const Clip& a, const Clip& b) {
  Clip c;
  c.impl_.reset(engine::intersect_clips(a.get(), b.get()));
  return c;
}

Xform Xform::matrix(const XFORML& m) {
  Xform x;
  x.impl_.reset(engine::create_xform(m));
  return x;
}

Path::Path() = default;

// Starts a figure at the pen when none is open. Any segment added or figure started marks the path
// for rebuilding.
engine::Figure& Path::open_figure() {
  if (!open_) {
    figures_.push_back(engine::Figure{pen_, {}, false});
    open_ = true;
  }
  dirty_ = true;
  return figures_.back();
}

Path& Path::move_to(POINTFIX p) {
  // Ends any open figure without closing it, so open_figure starts a new one at p.
  open_ = false;
  pen_ = p;
  open_figure();
  return *this;
}

Path& Path::line_to(POINTFIX p) {
  // A line keeps its end point in all three point slots, with the curve flag false.
  open_figure().segments.push_back(engine::FigureSegment{false, {p, p, p}});
  pen_ = p;
  return *this;
}

Path& Path::bezier_to(POINTFIX c1, POINTFIX c2, POINTFIX p) {
  open_figure().segments.push_back(engine::FigureSegment{true, {c1, c2, p}});
  pen_ = p;
  return *this;
}

Path& Path::close_figure() {
  if (open_) {
    figures_.back().closed = true;
    // The pen returns to the figure's start, where a following line or curve begins its new
    // figure.
    pen_ = figures_.back().start;
    open_ = false;
    dirty_ = true;
  }
  return *this;
}

PATHOBJ* Path::get() const {
  if (dirty_) {
    // The old engine path is freed before the new one is built.
    impl_.reset();
    impl_.reset(engine::path_from_figures(figures_));
    dirty_ = false;
  }
  return impl_ ? &impl_->po : nullptr;
}

// Multiplying by 16 gives 28.4 fixed point. For example, 1.5 pixels gives 24, and -0.03 gives
// round(-0.48) = 0.
POINTFIX Path::fix(double x, double y) {
  auto to_fix = [](double v) -> FIX {
    double r = std::round(v * 16);
    // A NaN is the only value unequal to itself; it becomes 0.
    if (!(r == r)) return 0;
    // Infinities and values beyond the FIX range clamp to its limits instead of overflowing.
    if (r >= double(std::numeric_limits<FIX>::max())) return std::numeric_limits<FIX>::max();
    if (r <= double(std::numeric_limits<FIX>::min())) return std::numeric_limits<FIX>::min();
    return FIX(r);
  };
  return POINTFIX{to_fix(x), to_fix(y)};
}

}  // namespace host
