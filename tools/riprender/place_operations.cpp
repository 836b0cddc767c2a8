#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <win/gdiplus.h>

#include "placed_operation.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

namespace gp = Gdiplus;
namespace gpx = Gdiplus::DllExports;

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

host::FontSpec font_spec(const Operation& op, int dpi) {
  host::FontSpec spec;
  spec.family = op.font;
  spec.em_pixels = em_pixels(op, dpi);
  spec.weight = op.weight;
  spec.italic = op.italic;
  spec.angle_degrees = op.angle;
  return spec;
}

bool refuse(PagePlacing& page, RenderOutcome outcome, std::string message) {
  page.outcome = outcome;
  page.message = std::move(message);
  return false;
}

// The colours of an operation that 1-bit bands screen: the first goes to Placed::halftone, the
// second to Placed::stroke_halftone.
using ScreenedColours = std::array<std::optional<Colour>, 2>;

ScreenedColours no_colours(const Operation&) { return {}; }
ScreenedColours fill_colours(const Operation& op) { return {op.colour, std::nullopt}; }
ScreenedColours path_colours(const Operation& op) {
  return {op.fill_pattern ? std::nullopt : std::optional(op.colour), op.stroke.colour};
}
ScreenedColours text_colours(const Operation& op) { return {op.colour, op.background}; }

// Kinds that only need their rectangle.
bool place_rect(PagePlacing&, Placed&) { return true; }

// Pictures: read once for each file and use; a picture placed by its corner alone takes its
// own size.
bool place_picture(PagePlacing& page, Placed& p, bool with_alpha) {
  const Operation& op = *p.op;
  auto& pic = page.pictures[{op.file, with_alpha}];
  if (!pic) {
    pic = std::make_unique<Picture>();
    std::string error;
    if (!load_picture(op.file, with_alpha, *pic, error))
      return refuse(page, RenderOutcome::ScriptError, op_where(op) + ".file: " + op.file + ": " + error);
  }
  p.picture = pic.get();
  if (op.at_size) p.rect.right = p.rect.left + pic->width, p.rect.bottom = p.rect.top + pic->height;
  return true;
}
bool place_image(PagePlacing& page, Placed& p) { return place_picture(page, p, false); }
bool place_blend(PagePlacing& page, Placed& p) { return place_picture(page, p, true); }

bool place_pattern_brush(PagePlacing& page, Placed& p) {
  p.pattern = std::make_unique<PatternBrushData>(*p.op, host::target_kind_for(engine_format(page.format)));
  if (!p.pattern->ok()) return refuse(page, RenderOutcome::Failed, "cannot build the pattern of " + p.op->field);
  return true;
}

// The figures' extent grown by what a stroke adds: half the width, a miter's reach, and a pixel
// for rounding and for the module's widening of thin lines.
bool place_path(PagePlacing& page, Placed& p) {
  const Operation& op = *p.op;
  const int dpi = page.dpi;
  const double half = device(op.stroke.width, dpi) / 2;
  const LONG grow = op.has_stroke ? LONG(std::ceil(half * std::max(op.stroke.miter_limit, 1.5))) + 3 : 1;
  p.rect = RECTL{LONG(std::floor(device(op.rect.left, dpi))) - grow, LONG(std::floor(device(op.rect.top, dpi))) - grow,
                 LONG(std::ceil(device(op.rect.right, dpi))) + grow, LONG(std::ceil(device(op.rect.bottom, dpi))) + grow};
  return !op.fill_pattern || place_pattern_brush(page, p);
}

// The string laid out on the page gives its extent; every band lays it out again moved.
bool place_text(PagePlacing& page, Placed& p) {
  const Operation& op = *p.op;
  const int dpi = page.dpi;
  p.font = std::make_unique<host::Font>(font_spec(op, dpi));
  if (!*p.font) return refuse(page, RenderOutcome::Failed, op_where(op) + ".font: cannot make the font \"" +
                                                             platform::text::utf16_to_utf8(op.font) + "\"");
  host::GlyphString page_glyphs(*p.font, op.text, POINTL{LONG(std::lround(device(op.at.x, dpi))),
                                                         LONG(std::lround(device(op.at.y, dpi)))});
  p.rect = page_glyphs.bounds();
  if (p.rect.right <= p.rect.left) return true;  // nothing to draw
  // Glyphs may reach past the string's box (overhangs, accents), and the module's emboldening a
  // pixel further left and down: half an em on every side covers both.
  const LONG grow = LONG(std::ceil(em_pixels(op, dpi) / 2)) + 1;
  p.rect = RECTL{p.rect.left - grow, p.rect.top - grow, p.rect.right + grow, p.rect.bottom + grow};
  return true;
}

// A watermark is handed to every band: the module finds its part of it.
bool place_watermark(PagePlacing& page, Placed& p) {
  p.rect = RECTL{0, 0, page.width, page.height};
  return true;
}

// The module cannot say why it drew nothing (a band the picture misses answers FALSE too): the
// picture is checked once here, so a bad file is a script error.
bool place_bitmap_watermark(PagePlacing& page, Placed& p) {
  const Operation& op = *p.op;
  place_watermark(page, p);
  gp::GpBitmap* probe = nullptr;
  const gp::Status s = gpx::GdipCreateBitmapFromFile(platform::text::utf8_to_utf16(op.file).c_str(), &probe);
  if (probe) gpx::GdipDisposeImage(probe);
  if (s != gp::Ok)
    return refuse(page, RenderOutcome::ScriptError, op_where(op) + ".file: " + op.file + ": " + imaging_message(s));
  if (op.separate && page.marker_output.empty())
    return refuse(page, RenderOutcome::ScriptError,
                  op_where(op) + ".separate: the marker plane needs a file of its own (--marker)");
  page.has_marker = page.has_marker || op.separate;
  return true;
}

// The calls each kind needs that the loaded module may not export yet: the name of the first
// one missing, or null.
const char* needs_bit_blt(const MorvaneModule& m, const Placed&) { return m.bit_blt ? nullptr : "KoRipBitBlt"; }

const char* needs_image_calls(const MorvaneModule& m, const Placed& p) {
  bool at_size = p.rect.right - p.rect.left == p.picture->width && p.rect.bottom - p.rect.top == p.picture->height;
  if (!at_size) return m.stretch_blt ? nullptr : "KoRipStretchBlt";
  if (p.op->has_rop4 && p.op->rop4 != 0xCCCC) return m.bit_blt ? nullptr : "KoRipBitBlt";
  return m.copy_bits ? nullptr : "KoRipCopyBits";
}

const char* needs_gradient_fill(const MorvaneModule& m, const Placed&) {
  return m.gradient_fill ? nullptr : "KoRipGradientFill";
}

const char* needs_alpha_blend(const MorvaneModule& m, const Placed&) { return m.alpha_blend ? nullptr : "KoRipAlphaBlend"; }

const char* needs_path_calls(const MorvaneModule& m, const Placed& p) {
  if (p.op->has_stroke && p.op->has_fill)  // one call, or a fill and a stroke (see BandPainter::path)
    return !m.stroke_and_fill_path ? "KoRipStrokeAndFillPath" : !m.fill_path ? "KoRipFillPath"
           : !m.stroke_path        ? "KoRipStrokePath"
                                   : nullptr;
  if (p.op->has_stroke) return m.stroke_path ? nullptr : "KoRipStrokePath";
  return m.fill_path ? nullptr : "KoRipFillPath";
}

const char* needs_text_out(const MorvaneModule& m, const Placed&) { return m.text_out ? nullptr : "KoRipTextOut"; }

const char* needs_watermark_text(const MorvaneModule& m, const Placed&) {
  return m.watermark_text ? nullptr : "KoRipDrawDIBWaterMarkTxt";
}

const char* needs_watermark_bitmap(const MorvaneModule& m, const Placed&) {
  return m.watermark_bitmap ? nullptr : "KoRipDrawDIBWaterMarkBmp";
}

const char* needs_date_line(const MorvaneModule& m, const Placed&) {
  return m.date_line ? nullptr : "KoRipDrawDIBDateTimeTxt";
}

// One row per kind: the colours 1-bit bands screen, what placing makes beyond the rectangle and
// the clip, and the module's calls the drawing needs.
struct Placing {
  OpKind kind;
  ScreenedColours (*colours)(const Operation&);
  bool (*place)(PagePlacing&, Placed&);
  const char* (*missing_call)(const MorvaneModule&, const Placed&);
};

constexpr Placing kPlacings[] = {
    {OpKind::Fill, fill_colours, place_rect, needs_bit_blt},
    {OpKind::Pattern, no_colours, place_pattern_brush, needs_bit_blt},
    {OpKind::Image, no_colours, place_image, needs_image_calls},
    {OpKind::Gradient, no_colours, place_rect, needs_gradient_fill},
    {OpKind::Blend, no_colours, place_blend, needs_alpha_blend},
    {OpKind::Path, path_colours, place_path, needs_path_calls},
    {OpKind::Text, text_colours, place_text, needs_text_out},
    {OpKind::Watermark, no_colours, place_watermark, needs_watermark_text},
    {OpKind::BitmapWatermark, no_colours, place_bitmap_watermark, needs_watermark_bitmap},
    {OpKind::DateLine, no_colours, place_rect, needs_date_line},
};
static_assert(rows_in_step(kPlacings));

RECTL page_pixels(const PageRect& r, int dpi) {
  return RECTL{to_pixels(r.left, dpi), to_pixels(r.top, dpi), to_pixels(r.right, dpi), to_pixels(r.bottom, dpi)};
}

// Colours between black and white on 1-bit bands: the halftone patterns the brushes need.
bool place_halftones(PagePlacing& page, const Placing& row, Placed& p) {
  const ScreenedColours colours = row.colours(*p.op);
  const host::Bitmap** out[2] = {&p.halftone, &p.stroke_halftone};
  for (size_t k = 0; k < colours.size(); ++k) {
    if (!colours[k] || !HalftoneBrushes::needed(colours[k]->value())) continue;
    if (!(*out[k] = page.halftones.pattern(colours[k]->value())))
      return refuse(page, RenderOutcome::Failed, op_where(*p.op) + " (" + op_name(p.op->kind) +
                                                     "): the dither module refused the colour's halftone");
  }
  return true;
}

}  // namespace

bool needs_halftones(const Operation& op) {
  const ScreenedColours colours = kPlacings[size_t(op.kind)].colours(op);
  return std::any_of(colours.begin(), colours.end(),
                     [](const std::optional<Colour>& c) { return c && HalftoneBrushes::needed(c->value()); });
}

bool place_operations(const PageScript& script, PagePlacing& page, std::vector<Placed>& placed) {
  for (const Operation& op : script.operations) {
    const Placing& row = kPlacings[size_t(op.kind)];
    Placed p;
    p.op = &op;
    p.rect = page_pixels(op.rect, page.dpi);
    for (const PageRect& c : op.clip) p.clip.push_back(page_pixels(c, page.dpi));
    if (page.format == BandFormat::Mono && !place_halftones(page, row, p)) return false;
    if (!row.place(page, p)) return false;
    if (p.rect.right <= p.rect.left || p.rect.bottom <= p.rect.top) continue;  // nothing at this resolution
    if (const char* call = row.missing_call(page.module, p))
      return refuse(page, RenderOutcome::Failed, op_where(op) + " (" + op_name(op.kind) +
                                                     "): not supported yet: the raster module does not export " + call);
    placed.push_back(std::move(p));
  }
  return true;
}

}  // namespace riprender
