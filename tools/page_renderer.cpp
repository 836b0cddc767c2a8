#include "page_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <dither.h>
#include <win/gdiplus.h>

#include "halftone_brush.h"
#include "imaging_session.h"
#include "morvane_module.h"
#include "pattern_brush.h"
#include "platform/host/host.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

namespace gp = Gdiplus;
namespace gpx = Gdiplus::DllExports;

ULONG engine_format(BandFormat f) {
  switch (f) {
    case BandFormat::Mono: return BMF_1BPP;
    case BandFormat::Grey: return BMF_8BPP;
    default: return BMF_24BPP;
  }
}

PixelKind pixel_kind(BandFormat f) {
  switch (f) {
    case BandFormat::Mono: return PixelKind::Mono;
    case BandFormat::Grey: return PixelKind::Grey;
    default: return PixelKind::Rgb;
  }
}

RECTL intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL moved(RECTL r, LONG dy) { return RECTL{r.left, r.top + dy, r.right, r.bottom + dy}; }

std::string imaging_message(gp::Status s) {
  switch (s) {
    case gp::FileNotFound: return "file not found";
    case gp::Win32Error: return "cannot read the file";
    case gp::UnknownImageFormat: return "not a bitmap, PNG or JPEG picture";
    case gp::OutOfMemory: return "the picture does not fit in memory";
    case gp::GenericError: return "damaged picture";
    default: return "cannot decode the picture (status " + std::to_string(int(s)) + ")";
  }
}

// A picture as a source bitmap: 24-bit blue-green-red, or 32-bit premultiplied blue-green-red-
// alpha for blending.
struct Picture {
  std::unique_ptr<host::Bitmap> bitmap;
  LONG width = 0, height = 0;
};

// Decodes `path` through the image library into an engine bitmap.
bool load_picture(const std::string& path, bool with_alpha, Picture& out, std::string& error) {
  gp::GpBitmap* image = nullptr;
  gp::Status s = gpx::GdipCreateBitmapFromFile(platform::text::utf8_to_utf16(path).c_str(), &image);
  if (s != gp::Ok) {
    error = imaging_message(s);
    return false;
  }
  std::unique_ptr<gp::GpBitmap, void (*)(gp::GpBitmap*)> guard(image, [](gp::GpBitmap* b) { gpx::GdipDisposeImage(b); });
  UINT w = 0, h = 0;
  gpx::GdipGetImageWidth(image, &w);
  gpx::GdipGetImageHeight(image, &h);
  gp::BitmapData data{};
  gp::PixelFormat format = with_alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  if ((s = gpx::GdipBitmapLockBits(image, nullptr, gp::ImageLockModeRead, format, &data)) != gp::Ok) {
    error = imaging_message(s);
    return false;
  }
  auto bitmap = std::make_unique<host::Bitmap>(LONG(w), LONG(h), with_alpha ? BMF_32BPP : BMF_24BPP);
  if (!*bitmap) {
    gpx::GdipBitmapUnlockBits(image, &data);
    error = "the picture does not fit in memory";
    return false;
  }
  const size_t row_bytes = size_t(w) * (with_alpha ? 4 : 3);
  for (UINT y = 0; y < h; ++y) {
    const uint8_t* from = static_cast<const uint8_t*>(data.Scan0) + int64_t(y) * data.Stride;
    uint8_t* to = bitmap->row(LONG(y));
    std::memcpy(to, from, row_bytes);
    // Blending takes premultiplied colour.
    if (with_alpha)
      for (size_t x = 0; x < row_bytes; x += 4)
        for (int c = 0; c < 3; ++c) to[x + c] = uint8_t((to[x + c] * to[x + 3] + 127) / 255);
  }
  gpx::GdipBitmapUnlockBits(image, &data);
  out.bitmap = std::move(bitmap);
  out.width = LONG(w), out.height = LONG(h);
  return true;
}

// An operation in device pixels of the page, with what it draws from.
struct Placed {
  const Operation* op = nullptr;
  RECTL rect{};
  std::vector<RECTL> clip;  // page pixels; empty: no clip of its own
  const Picture* picture = nullptr;
  std::unique_ptr<PatternBrushData> pattern;
  const host::Bitmap* halftone = nullptr;  // fills on 1-bit bands: the colour's halftone pattern
  const host::Bitmap* stroke_halftone = nullptr;  // paths: the same for the stroke's colour
  std::unique_ptr<host::Font> font;        // text
};

// Millimetres to device pixels, unrounded: path points keep their fraction in 28.4 fixed point.
double device(double millimetres, int dpi) { return millimetres * dpi / 25.4; }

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

// The em height of a text operation in device pixels: its size in points at the page resolution.
double em_pixels(const Operation& op, int dpi) { return op.size_points * dpi / 72.0; }

host::FontSpec font_spec(const Operation& op, int dpi) {
  host::FontSpec spec;
  spec.family = op.font;
  spec.em_pixels = em_pixels(op, dpi);
  spec.weight = op.weight;
  spec.italic = op.italic;
  spec.angle_degrees = op.angle;
  return spec;
}

class BandPainter {
 public:
  BandPainter(const MorvaneModule& m, RipContext* ctx, const host::Bitmap& band, BandFormat format, int dpi,
              bool pattern_split, LONG band_top, LONG rows, LONG page_height)
      : m_(m), ctx_(ctx), band_(band), format_(format), dpi_(dpi), pattern_split_(pattern_split), top_(band_top),
        visible_{0, band_top, band.surface()->sizlBitmap.cx, band_top + rows},
        full_(rows == band.surface()->sizlBitmap.cy), page_height_(page_height) {}

  // Issues the operation's calls on this band; false with `error` when one of them fails.
  bool draw(const Placed& p, std::string& error) {
    RECTL reach = intersect(p.rect, visible_);
    if (empty(reach)) return true;
    // Stamps take no clip: the module places them on the band itself.
    if (p.op->kind == OpKind::Watermark)
      return watermark(p) || fail(p, "the raster module refused the watermark", error);
    if (p.op->kind == OpKind::DateLine)
      return date_line(p) || fail(p, "the raster module refused the date line", error);
    if (p.op->kind == OpKind::BitmapWatermark) {
      bitmap_watermark(p);
      return true;
    }
    // Paths and text get the clip the system hands a driver for them: the clip region cut to
    // the object's extent, so its bounds say where the call can draw. The module sizes its
    // work masks by those bounds.
    const bool bounded = p.op->kind == OpKind::Path || p.op->kind == OpKind::Text;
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
    const RECTL target = moved(p.rect, -top_);          // the whole operation, band coordinates
    const RECTL within = moved(reach, -top_);           // its part on this band
    bool ok = true;
    switch (p.op->kind) {
      case OpKind::Fill: ok = fill(p, clip.get(), within); break;
      case OpKind::Pattern: ok = pattern(p, clip.get(), within); break;
      case OpKind::Image: ok = image(p, clip.get(), target, within); break;
      case OpKind::Gradient: ok = gradient(p, clip.get(), target, within); break;
      case OpKind::Blend: ok = blend(p, clip.get(), target); break;
      case OpKind::Path: ok = path(p, clip.get()); break;
      case OpKind::Text: ok = text(p, clip.get()); break;
      case OpKind::Watermark:
      case OpKind::DateLine:
      case OpKind::BitmapWatermark: break;
    }
    return ok || fail(p, "the raster module refused the drawing call", error);
  }

 private:
  bool fail(const Placed& p, const std::string& why, std::string& error) {
    error = "line " + std::to_string(p.op->line) + ": " + p.op->field + " (" + op_name(p.op->kind) + "): " + why;
    return false;
  }

  // The page's (0, 0) in band coordinates: the brush origin, and the dither and halftone origin
  // of the engine's screens, so that patterns and dots run on across bands.
  POINTL brush_origin() const { return POINTL{0, -top_}; }

  // A solid brush realised for the band's format, as the system hands the driver a solid fill;
  // on 1-bit bands a colour between black and white is the halftone pattern of its grey.
  bool fill(const Placed& p, CLIPOBJ* clip, RECTL within) {
    const Operation& op = *p.op;
    host::Brush brush = p.halftone ? host::Brush::pattern(p.halftone->surface(), nullptr, nullptr, band_.surface())
                                   : host::Brush::solid_colour(op.colour.value(), engine_format(format_));
    POINTL origin = brush_origin();
    return m_.bit_blt(ctx_, band_.surface(), nullptr, nullptr, clip, nullptr, &within, nullptr, nullptr, brush.get(),
                      &origin, op.has_rop4 ? op.rop4 : 0xF0F0);
  }

  bool pattern(const Placed& p, CLIPOBJ* clip, RECTL within) {
    host::Brush brush = p.pattern->brush(band_.surface());
    POINTL origin = brush_origin();
    return m_.bit_blt(ctx_, band_.surface(), nullptr, nullptr, clip, nullptr, &within, nullptr, nullptr, brush.get(),
                      &origin, p.op->has_rop4 ? p.op->rop4 : 0xF0F0);
  }

  // A picture at its own size is copied (or transferred under the script's ROP4); any other
  // size is stretched over the whole rectangle and clipped to the band, so that every band
  // samples the picture alike.
  bool image(const Placed& p, CLIPOBJ* clip, RECTL target, RECTL within) {
    const Picture& pic = *p.picture;
    host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(engine_format(format_)));
    SURFOBJ* src = pic.bitmap->surface();
    if (target.right - target.left == pic.width && target.bottom - target.top == pic.height) {
      POINTL at{within.left - target.left, within.top - target.top};
      if (p.op->has_rop4 && p.op->rop4 != 0xCCCC)
        return m_.bit_blt(ctx_, band_.surface(), src, nullptr, clip, xlate.get(), &within, &at, nullptr, nullptr,
                          nullptr, p.op->rop4);
      return m_.copy_bits(ctx_, band_.surface(), src, clip, xlate.get(), &within, &at);
    }
    RECTL source{0, 0, pic.width, pic.height};
    POINTL origin = brush_origin();
    return m_.stretch_blt(ctx_, band_.surface(), src, nullptr, clip, xlate.get(), nullptr, &origin, &target, &source,
                          nullptr, HALFTONE);
  }

  bool gradient(const Placed& p, CLIPOBJ* clip, RECTL target, RECTL within) {
    auto vertex = [](LONG x, LONG y, Colour c) {
      return TRIVERTEX{x, y, COLOR16(c.r * 257), COLOR16(c.g * 257), COLOR16(c.b * 257), 0xFFFF};
    };
    TRIVERTEX v[2] = {vertex(target.left, target.top, p.op->from), vertex(target.right, target.bottom, p.op->to)};
    GRADIENT_RECT mesh{0, 1};
    POINTL origin = brush_origin();
    return m_.gradient_fill(ctx_, band_.surface(), clip, nullptr, v, 2, &mesh, 1, &within, &origin,
                            p.op->vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  }

  bool blend(const Placed& p, CLIPOBJ* clip, RECTL target) {
    const Picture& pic = *p.picture;
    host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(engine_format(format_)));
    RECTL source{0, 0, pic.width, pic.height};
    BLENDOBJ blend{BLENDFUNCTION{AC_SRC_OVER, 0, p.op->alpha, AC_SRC_ALPHA}};
    return m_.alpha_blend(ctx_, band_.surface(), pic.bitmap->surface(), clip, xlate.get(), &target, &source, &blend);
  }

  // A solid colour as the driver realises it for this band (a halftone pattern on 1-bit bands).
  host::Brush solid(ULONG colour, const host::Bitmap* halftone) const {
    return halftone ? host::Brush::pattern(halftone->surface(), nullptr, nullptr, band_.surface())
                    : host::Brush::solid_colour(colour, engine_format(format_));
  }

  // Figures through the module's path calls: stroke, fill or both, with the script's mix.
  bool path(const Placed& p, CLIPOBJ* clip) {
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
      return m_.fill_path(ctx_, band_.surface(), figures.get(), clip, fill_brush.get(), &origin, op.mix, rule) &&
             m_.stroke_path(ctx_, band_.surface(), figures.get(), clip, world.get(), stroke_brush.get(), &origin, &la,
                            op.mix);
    if (op.has_stroke && op.has_fill)
      return m_.stroke_and_fill_path(ctx_, band_.surface(), figures.get(), clip, world.get(), stroke_brush.get(), &la,
                                     fill_brush.get(), &origin, op.mix, rule);
    if (op.has_stroke)
      return m_.stroke_path(ctx_, band_.surface(), figures.get(), clip, world.get(), stroke_brush.get(), &origin, &la,
                            op.mix);
    return m_.fill_path(ctx_, band_.surface(), figures.get(), clip, fill_brush.get(), &origin, op.mix, rule);
  }

  // A string through the module's glyph call, its baseline origin moved onto the band.
  bool text(const Placed& p, CLIPOBJ* clip) {
    const Operation& op = *p.op;
    const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_))) - top_};
    host::GlyphString glyphs(*p.font, op.text, at);
    if (!glyphs.get()) return false;
    host::Brush fore = solid(op.colour.value(), p.halftone);
    host::Brush back = solid(op.background.value(), p.stroke_halftone);
    RECTL box = glyphs.bounds();
    POINTL origin = brush_origin();
    return m_.text_out(ctx_, band_.surface(), glyphs.get(), p.font->get(), clip, nullptr,
                       op.has_background ? &box : nullptr, fore.get(), op.has_background ? back.get() : nullptr,
                       &origin, 0x0D0D);
  }

  // The watermark, centred on its page position; the module finds the band's part of it from
  // the band's page position in the record. The colour is a pixel value of the band: a grey
  // level on 1 and 8-bit bands.
  bool watermark(const Placed& p) {
    const Operation& op = *p.op;
    LOGFONTW font = stamp_font(op);
    const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_)))};
    const ULONG colour = format_ == BandFormat::Rgb ? op.colour.value() : grey_level(op.colour);
    const SIZEL page = page_size();
    return m_.watermark_text(ctx_, band_.handle(), nullptr, page.cx, page.cy, op.outline ? 1 : 0, BYTE(op.merge),
                             op.text.c_str(), &font, at, colour);
  }

  // The date line in its rectangle, moved onto the band.
  bool date_line(const Placed& p) {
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
  void bitmap_watermark(const Placed& p) {
    const Operation& op = *p.op;
    const POINTL at{LONG(std::lround(device(op.at.x, dpi_))), LONG(std::lround(device(op.at.y, dpi_)))};
    const SIZEL page = page_size();
    const std::u16string file = platform::text::utf8_to_utf16(op.file);
    const BYTE merge = op.merge == StampMerge::Blend ? 1 : op.merge == StampMerge::Underlay ? 2 : 0;
    m_.watermark_bitmap(ctx_, band_.handle(), op.separate && marker_ ? marker_->handle() : nullptr, page.cx, page.cy,
                        file.c_str(), USHORT(op.scale_percent), BYTE(op.lighten), merge, at);
  }

 public:
  const host::Bitmap* marker_ = nullptr;  // the marker plane's band, when the page has one

 private:
  // The stamps' font record: the size in whole points, the angle in tenths of a degree.
  static LOGFONTW stamp_font(const Operation& op) {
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

  static ULONG grey_level(Colour c) { return (30 * c.r + 59 * c.g + 11 * c.b) / 100; }

  SIZEL page_size() const { return SIZEL{visible_.right, page_height_}; }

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

// The calls an operation needs that the loaded module may not export yet.
const char* missing_call(const MorvaneModule& m, const Placed& p) {
  switch (p.op->kind) {
    case OpKind::Fill:
    case OpKind::Pattern: return m.bit_blt ? nullptr : "KoRipBitBlt";
    case OpKind::Image: {
      bool at_size = p.rect.right - p.rect.left == p.picture->width && p.rect.bottom - p.rect.top == p.picture->height;
      if (!at_size) return m.stretch_blt ? nullptr : "KoRipStretchBlt";
      if (p.op->has_rop4 && p.op->rop4 != 0xCCCC) return m.bit_blt ? nullptr : "KoRipBitBlt";
      return m.copy_bits ? nullptr : "KoRipCopyBits";
    }
    case OpKind::Gradient: return m.gradient_fill ? nullptr : "KoRipGradientFill";
    case OpKind::Blend: return m.alpha_blend ? nullptr : "KoRipAlphaBlend";
    case OpKind::Path:
      if (p.op->has_stroke && p.op->has_fill)  // one call, or a fill and a stroke (see BandPainter::path)
        return !m.stroke_and_fill_path ? "KoRipStrokeAndFillPath" : !m.fill_path ? "KoRipFillPath"
               : !m.stroke_path        ? "KoRipStrokePath"
                                       : nullptr;
      if (p.op->has_stroke) return m.stroke_path ? nullptr : "KoRipStrokePath";
      return m.fill_path ? nullptr : "KoRipFillPath";
    case OpKind::Text: return m.text_out ? nullptr : "KoRipTextOut";
    case OpKind::Watermark: return m.watermark_text ? nullptr : "KoRipDrawDIBWaterMarkTxt";
    case OpKind::DateLine: return m.date_line ? nullptr : "KoRipDrawDIBDateTimeTxt";
    case OpKind::BitmapWatermark: return m.watermark_bitmap ? nullptr : "KoRipDrawDIBWaterMarkBmp";
  }
  return nullptr;
}

RipInfo driver_record(const PageScript& s, const DITH_PARAMS* dither, LONG band_top) {
  RipInfo info{};
  info.size = sizeof(RipInfo);
  info.graphicsResolution = SHORT(s.flags.graphics_resolution ? s.flags.graphics_resolution : s.page.resolution);
  info.resolution = SHORT(s.page.resolution);
  info.patternSplit = s.flags.pattern_split;
  // Lifting black writes three bytes a pixel: the driver asks for it on colour bands only.
  info.liftImageBlack = s.flags.lift_image_black && s.page.format == BandFormat::Rgb;
  info.brightness = SHORT(s.flags.brightness);
  info.contrast = SHORT(s.flags.contrast);
  info.engineHalftone = s.flags.engine_halftone;
  info.ditherParams = const_cast<DITH_PARAMS*>(dither);
  info.ditherParamsSize = sizeof(DITH_PARAMS);
  // Patterns and screens run on across bands: both are anchored at the band's page position.
  info.patternOffset = POINTL{0, band_top};
  info.bandOrigin = POINTL{0, band_top};
  info.pageOffset = POINTL{to_pixels(s.flags.page_offset.x, s.page.resolution),
                           to_pixels(s.flags.page_offset.y, s.page.resolution)};
  info.colourAdjustment.caSize = sizeof(COLORADJUSTMENT);
  info.colourAdjustment.caReferenceWhite = 10000;
  info.stretchMode = s.flags.stretch_mode;
  info.thinLineMode = s.flags.thin_line_mode;
  info.textMode = BYTE(s.flags.text_mode);
  info.textSizeLimit = USHORT(s.flags.text_size_limit);
  return info;
}

// The module's context for one job, freed on every path.
struct Job {
  const MorvaneModule& m;
  RipContext* ctx = nullptr;
  ~Job() {
    if (ctx) m.exit(ctx);
  }
};

}  // namespace

int32_t to_pixels(double millimetres, int dpi) { return int32_t(std::lround(millimetres * dpi / 25.4)); }

RenderResult render_page(const PageScript& script, const RenderOptions& options) {
  RenderResult result;
  auto failed = [&](RenderOutcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };
  const auto start = std::chrono::steady_clock::now();
  const int dpi = script.page.resolution;
  const LONG width = to_pixels(script.page.width_mm, dpi), height = to_pixels(script.page.height_mm, dpi);
  if (width < 1 || height < 1) return failed(RenderOutcome::ScriptError, "page: the page has no pixels at this resolution");
  const LONG band_height = script.page.band_height > 0 ? std::min<LONG>(script.page.band_height, height) : height;
  const ULONG format = engine_format(script.page.format);
  const DITH_PARAMS dither{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, script.flags.dither_screen, script.flags.dither_matrix};

  MorvaneModule module;
  std::string error;
  if (!module.load(options.module_path, error)) return failed(RenderOutcome::Failed, error);
  HalftoneBrushes halftones;
  const bool mono = script.page.format == BandFormat::Mono;
  auto needs_halftone = [](const Operation& op) {
    switch (op.kind) {
      case OpKind::Fill: return HalftoneBrushes::needed(op.colour.value());
      case OpKind::Path:
        return (op.has_fill && !op.fill_pattern && HalftoneBrushes::needed(op.colour.value())) ||
               (op.has_stroke && HalftoneBrushes::needed(op.stroke.colour.value()));
      case OpKind::Text:
        return HalftoneBrushes::needed(op.colour.value()) ||
               (op.has_background && HalftoneBrushes::needed(op.background.value()));
      default: return false;
    }
  };
  if (mono && std::any_of(script.operations.begin(), script.operations.end(), needs_halftone) &&
      !halftones.load(options.dither_path, dither, error))
    return failed(RenderOutcome::Failed, error);

  // Pictures and patterns first: a bad file or a call the module lacks stops the job before
  // anything is written.
  ImagingSession imaging;
  if (!imaging.ok()) return failed(RenderOutcome::Failed, "cannot start the image library");
  std::map<std::pair<std::string, bool>, std::unique_ptr<Picture>> pictures;
  std::vector<Placed> placed;
  bool has_marker = false;
  for (const Operation& op : script.operations) {
    Placed p;
    p.op = &op;
    p.rect = RECTL{to_pixels(op.rect.left, dpi), to_pixels(op.rect.top, dpi), to_pixels(op.rect.right, dpi),
                   to_pixels(op.rect.bottom, dpi)};
    for (const PageRect& c : op.clip)
      p.clip.push_back(RECTL{to_pixels(c.left, dpi), to_pixels(c.top, dpi), to_pixels(c.right, dpi), to_pixels(c.bottom, dpi)});
    if (op.kind == OpKind::Image || op.kind == OpKind::Blend) {
      auto& pic = pictures[{op.file, op.kind == OpKind::Blend}];
      if (!pic) {
        pic = std::make_unique<Picture>();
        if (!load_picture(op.file, op.kind == OpKind::Blend, *pic, error))
          return failed(RenderOutcome::ScriptError,
                        "line " + std::to_string(op.line) + ": " + op.field + ".file: " + op.file + ": " + error);
      }
      p.picture = pic.get();
      if (op.at_size) p.rect.right = p.rect.left + pic->width, p.rect.bottom = p.rect.top + pic->height;
    }
    // Colours between black and white on 1-bit bands: the halftone patterns the brushes need.
    auto halftone = [&](Colour c, const host::Bitmap*& out) {
      return !HalftoneBrushes::needed(c.value()) || (out = halftones.pattern(c.value())) != nullptr;
    };
    const bool has_colour = op.kind == OpKind::Fill || op.kind == OpKind::Text || (op.kind == OpKind::Path && !op.fill_pattern);
    const Colour second = op.kind == OpKind::Text ? op.background : op.stroke.colour;
    if (mono && ((has_colour && !halftone(op.colour, p.halftone)) ||
                 ((op.kind == OpKind::Path || op.kind == OpKind::Text) && !halftone(second, p.stroke_halftone))))
      return failed(RenderOutcome::Failed, "line " + std::to_string(op.line) + ": " + op.field + " (" + op_name(op.kind) +
                                               "): the dither module refused the colour's halftone");
    if (op.kind == OpKind::Path) {
      // The figures' extent grown by what a stroke adds: half the width, a miter's reach, and a
      // pixel for rounding and for the module's widening of thin lines.
      const double half = device(op.stroke.width, dpi) / 2;
      const LONG grow = op.has_stroke ? LONG(std::ceil(half * std::max(op.stroke.miter_limit, 1.5))) + 3 : 1;
      p.rect = RECTL{LONG(std::floor(device(op.rect.left, dpi))) - grow, LONG(std::floor(device(op.rect.top, dpi))) - grow,
                     LONG(std::ceil(device(op.rect.right, dpi))) + grow, LONG(std::ceil(device(op.rect.bottom, dpi))) + grow};
    }
    if (op.kind == OpKind::Text) {
      p.font = std::make_unique<host::Font>(font_spec(op, dpi));
      if (!*p.font) return failed(RenderOutcome::Failed, "line " + std::to_string(op.line) + ": " + op.field +
                                                             ".font: cannot make the font \"" +
                                                             platform::text::utf16_to_utf8(op.font) + "\"");
      // The string laid out on the page gives its extent; every band lays it out again moved.
      host::GlyphString page_glyphs(*p.font, op.text, POINTL{LONG(std::lround(device(op.at.x, dpi))),
                                                             LONG(std::lround(device(op.at.y, dpi)))});
      p.rect = page_glyphs.bounds();
      if (p.rect.right <= p.rect.left) continue;  // nothing to draw
      // Glyphs may reach past the string's box (overhangs, accents), and the module's
      // emboldening a pixel further left and down: half an em on every side covers both.
      const LONG grow = LONG(std::ceil(em_pixels(op, dpi) / 2)) + 1;
      p.rect = RECTL{p.rect.left - grow, p.rect.top - grow, p.rect.right + grow, p.rect.bottom + grow};
    }
    // The watermark is handed to every band: the module finds its part of it.
    if (op.kind == OpKind::Watermark || op.kind == OpKind::BitmapWatermark) p.rect = RECTL{0, 0, width, height};
    if (op.kind == OpKind::BitmapWatermark) {
      // The module cannot say why it drew nothing (a band the picture misses answers FALSE
      // too): the picture is checked once here, so a bad file is a script error.
      gp::GpBitmap* probe = nullptr;
      const gp::Status s = gpx::GdipCreateBitmapFromFile(platform::text::utf8_to_utf16(op.file).c_str(), &probe);
      if (probe) gpx::GdipDisposeImage(probe);
      if (s != gp::Ok)
        return failed(RenderOutcome::ScriptError, "line " + std::to_string(op.line) + ": " + op.field + ".file: " +
                                                      op.file + ": " + imaging_message(s));
      if (op.separate && options.marker_output.empty())
        return failed(RenderOutcome::ScriptError, "line " + std::to_string(op.line) + ": " + op.field +
                                                      ".separate: the marker plane needs a file of its own (--marker)");
      has_marker = has_marker || op.separate;
    }
    if (op.kind == OpKind::Pattern || (op.kind == OpKind::Path && op.fill_pattern)) {
      p.pattern = std::make_unique<PatternBrushData>(op, host::target_kind_for(format));
      if (!p.pattern->ok()) return failed(RenderOutcome::Failed, "cannot build the pattern of " + op.field);
    }
    if (p.rect.right <= p.rect.left || p.rect.bottom <= p.rect.top) continue;  // nothing at this resolution
    if (const char* call = missing_call(module, p))
      return failed(RenderOutcome::Failed, "line " + std::to_string(op.line) + ": " + op.field + " (" + op_name(op.kind) +
                                               "): not supported yet: the raster module does not export " + call);
    placed.push_back(std::move(p));
  }

  // Bands overlap: the surface holds kApron rows above and below the band's own rows, drawn
  // like the rest and not written. The module widens thin lines and small text by up to two
  // pixels within the surface it is given; with the neighbouring rows present, a line or glyph
  // just outside the band widens into it as it does on a whole page.
  constexpr LONG kApron = 2;
  host::Bitmap band(width, band_height + 2 * kApron, format);
  if (!band) return failed(RenderOutcome::Failed, "cannot create a band of " + std::to_string(width) + " x " +
                                                      std::to_string(band_height) + " pixels");
  {
    Job job{module};
    RipInfo info = driver_record(script, &dither, 0);
    std::u16string dither_path = platform::text::utf8_to_utf16(options.dither_path);
    if (!module.init(&info, &job.ctx, dither_path.c_str())) return failed(RenderOutcome::Failed, "KoRipInit failed");
    OutputSpec spec{options.output, options.output_format, options.png_compression, uint32_t(width), uint32_t(height),
                    uint32_t(dpi), pixel_kind(script.page.format)};
    PageOutput output(spec);
    if (!output.ok()) return failed(RenderOutcome::Failed, "cannot write " + options.output);
    // The marker plane: a second surface of the band's size that separate watermarks draw on,
    // written as a page of its own.
    std::unique_ptr<host::Bitmap> marker;
    std::unique_ptr<PageOutput> marker_output;
    if (has_marker) {
      marker = std::make_unique<host::Bitmap>(width, band_height + 2 * kApron, format);
      if (!*marker) return failed(RenderOutcome::Failed, "cannot create the marker plane's band");
      OutputSpec marker_spec = spec;
      marker_spec.path = options.marker_output;
      marker_spec.format = output_format_for(options.marker_output).value_or(OutputFormat::Png);
      marker_output = std::make_unique<PageOutput>(marker_spec);
      if (!marker_output->ok()) return failed(RenderOutcome::Failed, "cannot write " + options.marker_output);
    }
    const int bands = int((height + band_height - 1) / band_height);
    RenderSummary& sum = result.summary;
    sum.width = width, sum.height = height, sum.band_height = int(band_height), sum.bands = bands;
    const SURFOBJ* so = band.surface();
    bool ok = true;
    for (int k = 0; k < bands && ok; ++k) {
      if (options.progress) options.progress(k + 1, bands);
      const LONG top = LONG(k) * band_height, rows = std::min(band_height, height - top);
      const LONG surface_top = top - kApron;
      info = driver_record(script, &dither, surface_top);
      if (k == 0) module.reset(job.ctx, &info);
      else module.next_band(job.ctx, &info);
      // Paper: every bit set on 1-bit bands, white on grey and colour bands.
      std::memset(so->pvBits, 0xFF, so->cjBits);
      if (marker) std::memset(marker->surface()->pvBits, 0xFF, marker->surface()->cjBits);
      BandPainter painter(module, job.ctx, band, script.page.format, dpi, script.flags.pattern_split, surface_top,
                          so->sizlBitmap.cy, height);
      painter.marker_ = marker.get();
      for (const Placed& p : placed)
        if (!(ok = painter.draw(p, error))) break;
      ULONG status = 0;
      module.get_status(job.ctx, &status);
      sum.bands_marked += (status & StatusMarked) != 0;
      sum.bands_multi_level += (status & StatusMultiLevel) != 0;
      if (ok && !(ok = output.write_rows(band.row(kApron), band.row(1) - band.row(0), uint32_t(rows))))
        error = "cannot write " + options.output;
      if (ok && marker &&
          !(ok = marker_output->write_rows(marker->row(kApron), marker->row(1) - marker->row(0), uint32_t(rows))))
        error = "cannot write " + options.marker_output;
    }
    if (ok && marker_output && !marker_output->commit()) ok = false, error = "cannot write " + options.marker_output;
    if (ok && !output.commit()) ok = false, error = "cannot write " + options.output;
    if (!ok) return failed(RenderOutcome::Failed, error);
  }
  result.summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.outcome = RenderOutcome::Done;
  return result;
}

}  // namespace riprender
