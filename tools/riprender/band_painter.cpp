#include "band_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/objects.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

RECTL intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL moved(RECTL r, LONG dy) { return RECTL{r.left, r.top + dy, r.right, r.bottom + dy}; }

// The path's figures on a band whose first row is page row `top`.
host::Path band_path(const Operation& op, int dpi, LONG top) {
  host::Path path;
  auto at = [&](const PagePoint& q) { return host::Path::fix(device(q.x, dpi), device(q.y, dpi) - top); };
  for (const Figure& f : op.figures) {
    path.move_to(at(f.start));
    for (const PathSegment& seg : f.segments) {
      if (seg.bezier) path.bezier_to(at(seg.c1), at(seg.c2), at(seg.to));
      else path.line_to(at(seg.to));
    }
    if (f.closed) path.close_figure();
  }
  return path;
}

// How a kind's call is clipped: stamps take no clip (the module places them on the band
// itself); paths and text get the clip the system hands a driver for them, the clip region cut
// to the object's extent, so that its bounds say where the call can draw (the module sizes its
// work masks by them); the rest the clip region on the band's part of the page.
enum class BandClip { None, Extent, Band };

}  // namespace

// One row per kind: how its call is clipped, the drawing, and what a refusal says.
struct BandPainter::Drawing {
  OpKind kind;
  BandClip clip;
  bool (BandPainter::*draw)(const Placed&, BandCall);
  const char* refused;
};

const BandPainter::Drawing& BandPainter::drawing(OpKind kind) {
  static constexpr Drawing kDrawings[] = {
      {OpKind::Fill, BandClip::Band, &BandPainter::fill, "the raster module refused the drawing call"},
      {OpKind::Pattern, BandClip::Band, &BandPainter::pattern, "the raster module refused the drawing call"},
      {OpKind::Image, BandClip::Band, &BandPainter::image, "the raster module refused the drawing call"},
      {OpKind::Gradient, BandClip::Band, &BandPainter::gradient, "the raster module refused the drawing call"},
      {OpKind::Blend, BandClip::Band, &BandPainter::blend, "the raster module refused the drawing call"},
      {OpKind::Path, BandClip::Extent, &BandPainter::path, "the raster module refused the drawing call"},
      {OpKind::Text, BandClip::Extent, &BandPainter::text, "the raster module refused the drawing call"},
      {OpKind::Watermark, BandClip::None, &BandPainter::watermark, "the raster module refused the watermark"},
      {OpKind::BitmapWatermark, BandClip::None, &BandPainter::bitmap_watermark,
       "the raster module refused the bitmap watermark"},
      {OpKind::DateLine, BandClip::None, &BandPainter::date_line, "the raster module refused the date line"},
  };
  static_assert(rows_in_step(kDrawings));
  return kDrawings[size_t(kind)];
}

bool BandPainter::draw(const Placed& p, std::string& error) {
  RECTL reach = intersect(p.rect, visible_);
  if (empty(reach)) return true;
  const Drawing& row = drawing(p.op->kind);
  if (row.clip == BandClip::None) return (this->*row.draw)(p, BandCall{}) || fail(p, row.refused, error);
  const bool bounded = row.clip == BandClip::Extent;
  const RECTL area = bounded ? reach : visible_;
  std::vector<RECTL> clip_rects;
  if (!p.clip.empty()) {
    for (const RECTL& c : p.clip) {
      RECTL r = intersect(c, area);
      if (!empty(r)) clip_rects.push_back(moved(r, -top_));
    }
    if (clip_rects.empty()) return true;
  }
  host::Clip clip = !clip_rects.empty()  ? host::Clip::complex(clip_rects)
                    : full_ && !bounded ? host::Clip::trivial()
                                        : host::Clip::rect(moved(area, -top_));
  if (!clip.get()) return fail(p, "cannot build the band's clip object", error);
  const BandCall call{clip.get(), moved(p.rect, -top_), moved(reach, -top_)};
  return (this->*row.draw)(p, call) || fail(p, row.refused, error);
}

bool BandPainter::fail(const Placed& p, const std::string& why, std::string& error) {
  error = op_where(*p.op) + " (" + op_name(p.op->kind) + "): " + why;
  return false;
}

// The page's (0, 0) in band coordinates: the brush origin, and the dither and halftone origin
// of the engine's screens, so that patterns and dots run on across bands.
POINTL BandPainter::brush_origin() const { return POINTL{0, -top_}; }

// A solid brush realised for the band's format, as the system hands the driver a solid fill;
// on 1-bit bands a colour between black and white is the halftone pattern of its grey.
bool BandPainter::fill(const Placed& p, BandCall call) {
  const Operation& op = *p.op;
  host::Brush brush = p.halftone ? host::Brush::pattern(p.halftone->surface(), nullptr, nullptr, band_.surface())
                                 : host::Brush::solid_colour(op.colour.value(), engine_format(format_));
  POINTL origin = brush_origin();
  return m_.bit_blt(ctx_, band_.surface(), nullptr, nullptr, call.clip, nullptr, &call.within, nullptr, nullptr, brush.get(),
                    &origin, op.has_rop4 ? op.rop4 : 0xF0F0);
}

bool BandPainter::pattern(const Placed& p, BandCall call) {
  host::Brush brush = p.pattern->brush(band_.surface());
  POINTL origin = brush_origin();
  return m_.bit_blt(ctx_, band_.surface(), nullptr, nullptr, call.clip, nullptr, &call.within, nullptr, nullptr, brush.get(),
                    &origin, p.op->has_rop4 ? p.op->rop4 : 0xF0F0);
}

// A picture at its own size is copied (or transferred under the script's ROP4); any other
// size is stretched over the whole rectangle and clipped to the band, so that every band
// samples the picture alike.
bool BandPainter::image(const Placed& p, BandCall call) {
  const Picture& pic = *p.picture;
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(engine_format(format_)));
  SURFOBJ* src = pic.bitmap->surface();
  if (call.target.right - call.target.left == pic.width && call.target.bottom - call.target.top == pic.height) {
    POINTL at{call.within.left - call.target.left, call.within.top - call.target.top};
    if (p.op->has_rop4 && p.op->rop4 != 0xCCCC)
      return m_.bit_blt(ctx_, band_.surface(), src, nullptr, call.clip, xlate.get(), &call.within, &at, nullptr, nullptr,
                        nullptr, p.op->rop4);
    return m_.copy_bits(ctx_, band_.surface(), src, call.clip, xlate.get(), &call.within, &at);
  }
  RECTL source{0, 0, pic.width, pic.height};
  POINTL origin = brush_origin();
  return m_.stretch_blt(ctx_, band_.surface(), src, nullptr, call.clip, xlate.get(), nullptr, &origin, &call.target, &source,
                        nullptr, HALFTONE);
}

bool BandPainter::gradient(const Placed& p, BandCall call) {
  auto vertex = [](LONG x, LONG y, Colour c) {
    return TRIVERTEX{x, y, COLOR16(c.r * 257), COLOR16(c.g * 257), COLOR16(c.b * 257), 0xFFFF};
  };
  TRIVERTEX v[2] = {vertex(call.target.left, call.target.top, p.op->from),
                    vertex(call.target.right, call.target.bottom, p.op->to)};
  GRADIENT_RECT mesh{0, 1};
  POINTL origin = brush_origin();
  return m_.gradient_fill(ctx_, band_.surface(), call.clip, nullptr, v, 2, &mesh, 1, &call.within, &origin,
                          p.op->vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

bool BandPainter::blend(const Placed& p, BandCall call) {
  const Picture& pic = *p.picture;
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(engine_format(format_)));
  RECTL source{0, 0, pic.width, pic.height};
  BLENDOBJ blend{BLENDFUNCTION{AC_SRC_OVER, 0, p.op->alpha, AC_SRC_ALPHA}};
  return m_.alpha_blend(ctx_, band_.surface(), pic.bitmap->surface(), call.clip, xlate.get(), &call.target, &source, &blend);
}

// A solid colour as the driver realises it for this band (a halftone pattern on 1-bit bands).
host::Brush BandPainter::solid(ULONG colour, const host::Bitmap* halftone) const {
  return halftone ? host::Brush::pattern(halftone->surface(), nullptr, nullptr, band_.surface())
                  : host::Brush::solid_colour(colour, engine_format(format_));
}

// Figures through the module's path calls: stroke, fill or both, with the script's mix.
bool BandPainter::path(const Placed& p, BandCall call) {
  const Operation& op = *p.op;
  host::Path figures = band_path(op, dpi_, top_);
  if (!figures.get()) return false;
  host::Brush stroke_brush = solid(op.stroke.colour.value(), p.stroke_halftone);
  host::Brush fill_brush = op.fill_pattern ? p.pattern->brush(band_.surface()) : solid(op.colour.value(), p.halftone);
  // Geometric widths and dashes are in device pixels: the world transform is the identity.
  host::Xform world = host::Xform::identity();
  std::vector<FLOAT_LONG> style;
  LINEATTRS la{};
  const double width = device(op.stroke.width, dpi_);
  if (op.stroke.width > 0) {
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = FLOATL(width);
    la.iJoin = op.stroke.join;
    la.iEndCap = op.stroke.cap;
    la.eMiterLimit = FLOATL(op.stroke.miter_limit);
  } else {
    la.elWidth.l = 1;
  }
  if (!op.stroke.dashes.empty()) {
    la.fl |= LA_STYLED;
    for (double d : op.stroke.dashes) {
      FLOAT_LONG e{};
      // Geometric lines measure their style in world units, cosmetic ones in whole pixels.
      if (op.stroke.width > 0) e.e = FLOATL(device(d, dpi_));
      else e.l = std::max<LONG>(1, LONG(std::lround(device(d, dpi_))));
      style.push_back(e);
    }
    la.cstyle = ULONG(style.size());
    la.pstyle = style.data();
  }
  POINTL origin = brush_origin();
  const FLONG rule = op.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  // After filling with its own pattern the module strokes with no brush origin, which anchors
  // the stroke's brush to the band. A halftoned stroke colour on a 1-bit band would then break
  // at every band edge: such a path goes as a fill and then a stroke, each with the page's
  // origin (the pixels of one call, fill first, as the engine draws them).
  const bool split = op.has_stroke && op.has_fill && op.fill_pattern && p.stroke_halftone && pattern_split_;
  if (split)
    return m_.fill_path(ctx_, band_.surface(), figures.get(), call.clip, fill_brush.get(), &origin, op.mix, rule) &&
           m_.stroke_path(ctx_, band_.surface(), figures.get(), call.clip, world.get(), stroke_brush.get(), &origin, &la,
                          op.mix);
  if (op.has_stroke && op.has_fill)
    return m_.stroke_and_fill_path(ctx_, band_.surface(), figures.get(), call.clip, world.get(), stroke_brush.get(), &la,
                                   fill_brush.get(), &origin, op.mix, rule);
  if (op.has_stroke)
    return m_.stroke_path(ctx_, band_.surface(), figures.get(), call.clip, world.get(), stroke_brush.get(), &origin, &la,
                          op.mix);
  return m_.fill_path(ctx_, band_.surface(), figures.get(), call.clip, fill_brush.get(), &origin, op.mix, rule);
}

// A string through the module's glyph call, its baseline origin moved onto the band.
bool BandPainter::text(const Placed& p, BandCall call) {
  const Operation& op = *p.op;
  const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_))) - top_};
  host::GlyphString glyphs(*p.font, op.text, at);
  if (!glyphs.get()) return false;
  host::Brush fore = solid(op.colour.value(), p.halftone);
  host::Brush back = solid(op.background.value(), p.stroke_halftone);
  RECTL box = glyphs.bounds();
  POINTL origin = brush_origin();
  return m_.text_out(ctx_, band_.surface(), glyphs.get(), p.font->get(), call.clip, nullptr,
                     op.has_background ? &box : nullptr, fore.get(), op.has_background ? back.get() : nullptr,
                     &origin, 0x0D0D);
}

// The watermark, centred on its page position; the module finds the band's part of it from
// the band's page position in the record. The colour is a pixel value of the band: a grey
// level on 1 and 8-bit bands.
bool BandPainter::watermark(const Placed& p, BandCall) {
  const Operation& op = *p.op;
  LOGFONTW font = stamp_font(op);
  const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_)))};
  const ULONG colour = format_ == BandFormat::Rgb ? op.colour.value() : engine::grey_of(op.colour.value());
  const SIZEL page = page_size();
  return m_.watermark_text(ctx_, band_.handle(), nullptr, page.cx, page.cy, op.outline ? 1 : 0, BYTE(op.merge),
                           op.text.c_str(), &font, at, colour);
}

// The date line in its rectangle, moved onto the band.
bool BandPainter::date_line(const Placed& p, BandCall) {
  const Operation& op = *p.op;
  LOGFONTW font = stamp_font(op);
  const RECT box{p.rect.left, p.rect.top - top_, p.rect.right, p.rect.bottom - top_};
  return m_.date_line(ctx_, band_.handle(), op.text.c_str(), op.has_background ? 1 : 0, &font, &box,
                      USHORT(op.align), op.colour.value(), op.background.value());
}

// The bitmap watermark, handed to every band like the driver does (the module reads the
// picture once a page and keeps it for the later bands). FALSE is also the answer of a band
// the watermark misses, so it is no error here; the picture was checked before the page
// started. A separate one goes to the marker plane.
bool BandPainter::bitmap_watermark(const Placed& p, BandCall) {
  const Operation& op = *p.op;
  const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_)))};
  const SIZEL page = page_size();
  const std::u16string file = platform::text::utf8_to_utf16(op.file);
  const BYTE merge = op.merge == StampMerge::Blend ? 1 : op.merge == StampMerge::Underlay ? 2 : 0;
  m_.watermark_bitmap(ctx_, band_.handle(), op.separate && marker_ ? marker_->handle() : nullptr, page.cx, page.cy,
                      file.c_str(), USHORT(op.scale_percent), BYTE(op.lighten), merge, at);
  return true;
}

// The stamps' font record: the size in whole points, the angle in tenths of a degree.
LOGFONTW BandPainter::stamp_font(const Operation& op) {
  LOGFONTW font{};
  font.lfHeight = LONG(std::lround(op.size_points));
  font.lfEscapement = LONG(std::lround(op.angle * 10));
  font.lfOrientation = font.lfEscapement;
  font.lfWeight = op.weight;
  font.lfItalic = op.italic ? 1 : 0;
  font.lfCharSet = DEFAULT_CHARSET;
  for (size_t i = 0; i < op.font.size() && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = WCHAR(op.font[i]);
  return font;
}

SIZEL BandPainter::page_size() const { return SIZEL{visible_.right, page_height_}; }

}  // namespace riprender
