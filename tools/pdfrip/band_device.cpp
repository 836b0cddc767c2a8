#include "band_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "halftone_brush.h"
#include "morvane_module.h"
#include "placed_operation.h"
#include "platform/engine/font_object.h"
#include "platform/engine/transfer.h"

namespace pdfrip {

namespace {

using riprender::BandTarget;

constexpr MIX kCopyPen = 0x0D0D;
// Coordinates are kept inside what 28.4 fixed point holds with room to spare; anything this far
// off the band is never drawn.
constexpr float kFarAway = 1 << 24;
// Rows of the page stripes shadings are drawn in.
constexpr LONG kShadeStripe = 256;

float clamp_coordinate(float v) { return std::isfinite(v) ? std::clamp(v, -kFarAway, kFarAway) : 0.0f; }

using engine::intersect;
using engine::is_empty;

// Where an image (or stencil) lands: its unit square through its transform.
fz_rect image_bounds(fz_matrix ctm) { return fz_transform_rect(fz_rect{0, 0, 1, 1}, ctm); }

// An image transform that neither turns, skews nor mirrors.
bool is_upright(const fz_matrix& m) { return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f && m.a > 0 && m.d > 0; }

// A rectangle of device space rounded out to whole pixels, kept far from overflow.
RECTL pixels_of(const fz_rect& r) {
  if (fz_is_empty_rect(r)) return {0, 0, 0, 0};
  return {LONG(std::floor(clamp_coordinate(r.x0))), LONG(std::floor(clamp_coordinate(r.y0))),
          LONG(std::ceil(clamp_coordinate(r.x1))), LONG(std::ceil(clamp_coordinate(r.y1)))};
}

// A point of the page in band pixels, 28.4 fixed point. The page's coordinates are the same
// floating-point values whatever the band: the band's top is taken off in whole pixels, so a
// point falls on the same page pixel in every band.
POINTFIX band_point(fz_point page, LONG top) {
  POINTFIX p = host::Path::fix(clamp_coordinate(page.x), clamp_coordinate(page.y));
  p.y -= top * 16;
  return p;
}

// The figures of a MuPDF path in band pixels, through a transform to the page.
struct PathBuilder {
  explicit PathBuilder(LONG top) : top(top) {}
  host::Path path;
  LONG top;
  fz_matrix m = fz_identity;
  fz_point current{0, 0};
  bool any = false;
  // The outline's shape, for telling an upright rectangle.
  int figures = 0;
  bool curved = false;
  std::vector<POINTFIX> points;

  POINTFIX at(float x, float y) {
    POINTFIX p = band_point(fz_transform_point_xy(x, y, m), top);
    if (points.size() < 6) points.push_back(p);
    return p;
  }

  // The pixels whose centres an upright rectangle covers (left and top edges in, right and
  // bottom out), when the path is one; nothing otherwise.
  std::optional<RECTL> pixel_rectangle() const {
    if (figures != 1 || curved) return std::nullopt;
    std::vector<POINTFIX> p = points;
    if (p.size() == 5 && p[4].x == p[0].x && p[4].y == p[0].y) p.pop_back();
    if (p.size() != 4) return std::nullopt;
    for (size_t k = 0; k < 4; ++k) {
      const POINTFIX a = p[k], b = p[(k + 1) % 4];
      if ((a.x != b.x) == (a.y != b.y)) return std::nullopt;  // a slanted side, or a repeated point
    }
    auto first_centre = [](LONG v) {  // the first pixel whose centre (16 x + 8) is at v or beyond
      const int64_t n = int64_t(v) - 8;
      return LONG(n >= 0 ? (n + 15) / 16 : -((-n) / 16));
    };
    const auto [x0, x1] = std::minmax({p[0].x, p[1].x, p[2].x, p[3].x});
    const auto [y0, y1] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
    return RECTL{first_centre(x0), first_centre(y0), first_centre(x1), first_centre(y1)};
  }
  static void move_to(fz_context*, void* arg, float x, float y) {
    auto* b = static_cast<PathBuilder*>(arg);
    ++b->figures;
    b->path.move_to(b->at(x, y));
    b->current = {x, y};
  }
  static void line_to(fz_context*, void* arg, float x, float y) {
    auto* b = static_cast<PathBuilder*>(arg);
    b->path.line_to(b->at(x, y));
    b->current = {x, y};
    b->any = true;
  }
  static void curve_to(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
    auto* b = static_cast<PathBuilder*>(arg);
    b->curved = true;
    b->path.bezier_to(b->at(x1, y1), b->at(x2, y2), b->at(x3, y3));
    b->current = {x3, y3};
    b->any = true;
  }
  static void close(fz_context*, void* arg) { static_cast<PathBuilder*>(arg)->path.close_figure(); }
  static void quad_to(fz_context* ctx, void* arg, float x1, float y1, float x2, float y2) {
    auto* b = static_cast<PathBuilder*>(arg);
    const fz_point p0 = b->current;
    curve_to(ctx, arg, p0.x + (x1 - p0.x) * 2 / 3, p0.y + (y1 - p0.y) * 2 / 3, x2 + (x1 - x2) * 2 / 3,
             y2 + (y1 - y2) * 2 / 3, x2, y2);
  }
  static void curve_to_v(fz_context* ctx, void* arg, float x2, float y2, float x3, float y3) {
    auto* b = static_cast<PathBuilder*>(arg);
    curve_to(ctx, arg, b->current.x, b->current.y, x2, y2, x3, y3);
  }
  static void curve_to_y(fz_context* ctx, void* arg, float x1, float y1, float x3, float y3) {
    curve_to(ctx, arg, x1, y1, x3, y3, x3, y3);
  }
  static void rect_to(fz_context* ctx, void* arg, float x1, float y1, float x2, float y2) {
    move_to(ctx, arg, x1, y1);
    line_to(ctx, arg, x2, y1);
    line_to(ctx, arg, x2, y2);
    line_to(ctx, arg, x1, y2);
    close(ctx, arg);
  }
  static const fz_path_walker walker;
};

const fz_path_walker PathBuilder::walker = {move_to, line_to,    curve_to,   close,
                                            quad_to, curve_to_v, curve_to_y, rect_to};

// Runs MuPDF calls that may throw and tells whether they did. MuPDF unwinds with longjmp: `calls`
// must hold no object with a destructor, and the frames it unwinds are its own.
template <class Calls>
[[gnu::noinline]] bool mupdf(fz_context* ctx, const Calls& calls) {
  bool ok = true;
  fz_try(ctx) calls();
  fz_catch(ctx) ok = false;
  return ok;
}

bool walk_path(fz_context* ctx, const fz_path* path, PathBuilder& b) {
  return mupdf(ctx, [&] { fz_walk_path(ctx, path, &PathBuilder::walker, &b); });
}

bool convert_colour(fz_context* ctx, fz_colorspace* cs, const float* colour, fz_color_params cp, float rgb[3]) {
  return mupdf(ctx, [&] { fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, cp); });
}

// A glyph's text rendering matrix on the page: the span's matrix moved to the glyph's origin,
// then the page's transform.
fz_matrix glyph_matrix(const fz_text_span& span, const fz_text_item& item, fz_matrix ctm) {
  fz_matrix tm = span.trm;
  tm.e = item.x, tm.f = item.y;
  return fz_concat(tm, ctm);
}

fz_path* glyph_outline(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  fz_path* p = nullptr;
  return mupdf(ctx, [&] { p = fz_outline_glyph(ctx, font, gid, trm); }) ? p : nullptr;
}

// The image as RGB pixels (with alpha when it has any), sampled for the size it lands at.
fz_pixmap* image_pixels(fz_context* ctx, fz_image* image, fz_matrix ctm, bool mask) {
  fz_pixmap* pix = nullptr;
  if (!mupdf(ctx, [&] {
        int w = 0, h = 0;
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, &w, &h);
      }))
    return nullptr;
  if (mask || (pix->colorspace == fz_device_rgb(ctx) && pix->n == 3 + pix->alpha)) return pix;
  fz_pixmap* rgb = nullptr;
  const bool ok = mupdf(ctx, [&] {
    rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
  });
  fz_drop_pixmap(ctx, pix);
  return ok ? rgb : nullptr;
}

}  // namespace

void PageCache::warn(const std::string& message) {
  if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) warnings.push_back(message);
}

PageCache::~PageCache() {
  fonts.clear();
  for (fz_font* f : kept_fonts) fz_drop_font(ctx, f);
  for (fz_image* i : kept_images) fz_drop_image(ctx, i);
}

namespace {

class Drawer;

struct BandDevice {
  fz_device super;
  Drawer* drawer;
};

// A part of the band that MuPDF's own draw device renders: the calls from the one that opened
// it to the one that closes it go there, then the pixels are blended onto the band.
struct Capture {
  fz_pixmap* pixmap = nullptr;
  fz_device* draw = nullptr;
  int depth = 0;
  bool active = false;
};

class Drawer {
 public:
  Drawer(fz_context* ctx, const BandTarget& band, int page_width, PageCache& cache)
      : ctx(ctx),
        band(band),
        cache(cache),
        so(band.surface.surface()),
        top(band.top),
        area{0, 0, LONG(page_width), band.surface.surface()->sizlBitmap.cy} {
    clips.push_back(host::Clip::rect(area));
  }
  ~Drawer() { drop_capture(); }

  fz_context* ctx;
  const BandTarget& band;
  PageCache& cache;
  SURFOBJ* so;
  LONG top;  // the page row of the band surface's first row
  RECTL area;  // the band surface, band pixels
  std::vector<host::Clip> clips;
  Capture capture;
  int passed_groups = 0;  // groups drawn straight onto the band (no alpha, no blend mode)
  bool override_colour = false;  // an uncoloured Type 3 glyph takes the text's colour
  ULONG text_colour = 0;
  std::string error;

  bool failed() const { return !error.empty(); }
  void fail(const std::string& why) {
    if (error.empty()) error = why;
  }
  bool check(BOOL ok, const char* call) {
    if (!ok) fail(std::string(call) + " failed");
    return ok;
  }

  CLIPOBJ* clip() const { return clips.back().get(); }
  RECTL clip_bounds() const { return clips.back().get()->rclBounds; }
  POINTL brush_origin() const { return POINTL{0, -band.top}; }
  const riprender::MorvaneModule& m() const { return band.module; }

  ULONG colour_of(fz_colorspace* cs, const float* colour, fz_color_params cp) {
    if (override_colour) return text_colour;
    float rgb[3] = {0, 0, 0};
    if (!cs || !convert_colour(ctx, cs, colour, cp, rgb)) return 0;
    auto byte = [](float v) { return ULONG(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16;
  }

  // A solid colour as the driver realises it for the band (a halftone pattern on 1-bit bands).
  host::Brush brush_of(ULONG colour) {
    if (band.halftones && riprender::HalftoneBrushes::needed(colour))
      if (const host::Bitmap* pattern = band.halftones->pattern(colour))
        return host::Brush::pattern(pattern->surface(), nullptr, nullptr, so);
    return host::Brush::solid_colour(colour, riprender::engine_format(band.format));
  }

  // A rectangle of page pixels in band pixels.
  RECTL on_band(RECTL r) const { return {r.left, r.top - top, r.right, r.bottom - top}; }
  bool visible(const fz_rect& r) const { return !is_empty(intersect(on_band(pixels_of(r)), clip_bounds())); }

  void fill_path(const fz_path* path, bool even_odd, fz_matrix ctm, ULONG colour);
  void stroke_path(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, ULONG colour);
  void push_clip(RECTL bounds);
  void fill_text(fz_device* self, const fz_text* text, fz_matrix ctm, ULONG colour);
  const host::Font* engine_font(fz_font* font, const fz_matrix& trm, bool& by_character);
  bool is_substitute(fz_font* font);
  void clip_path(const fz_path* path, bool even_odd, fz_matrix ctm);
  void clip_text(const fz_text* text, fz_matrix ctm);
  void fill_image(fz_image* image, fz_matrix ctm, float alpha);
  void turned_on_mono(const PageCache::Picture& pic, fz_matrix ctm);
  bool gradient(fz_shade* shade, fz_matrix ctm, fz_color_params cp);
  void fill_image_mask(fz_image* image, fz_matrix ctm, ULONG colour);
  void clip_image_mask(fz_image* image, fz_matrix ctm);

  bool begin_capture(fz_rect area);
  void seed(fz_pixmap* pix) const;
  void blend_pixels(const fz_pixmap* pix);
  void fill_shade(fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp);
  void finish_capture();
  void drop_capture();
  const PageCache::Picture* picture(fz_image* image, fz_matrix ctm);
};

void Drawer::fill_path(const fz_path* path, bool even_odd, fz_matrix ctm, ULONG colour) {
  PathBuilder b(top);
  b.m = ctm;
  if (!walk_path(ctx, path, b)) return fail("cannot read a path");
  if (!b.any || !b.path.get()) return;
  host::Brush brush = brush_of(colour);
  POINTL origin = brush_origin();
  check(m().fill_path(band.context, so, b.path.get(), clip(), brush.get(), &origin, kCopyPen,
                      even_odd ? FP_ALTERNATEMODE : FP_WINDINGMODE),
        "KoRipFillPath");
}

// Widths and dashes stay in the page's user space; the transform object takes them to the
// band, as the engine takes a geometric pen through the world transform. A line that would be
// thinner than a pixel is a cosmetic line, one pixel wide.
void Drawer::stroke_path(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, ULONG colour) {
  PathBuilder b(top);
  b.m = ctm;
  if (!walk_path(ctx, path, b)) return fail("cannot read a path");
  if (!b.path.get()) return;
  const float expansion = fz_matrix_expansion(ctm);
  const bool cosmetic = !(stroke->linewidth * expansion >= 1.0f);
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  host::Xform world = host::Xform::matrix(XFORML{ctm.a, ctm.b, ctm.c, ctm.d, 0, 0});
  if (!cosmetic) {
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = stroke->linewidth;
    la.iJoin = stroke->linejoin == FZ_LINEJOIN_ROUND   ? JOIN_ROUND
               : stroke->linejoin == FZ_LINEJOIN_BEVEL ? JOIN_BEVEL
                                                       : JOIN_MITER;
    la.iEndCap = stroke->start_cap == FZ_LINECAP_ROUND    ? ENDCAP_ROUND
                 : stroke->start_cap == FZ_LINECAP_SQUARE ? ENDCAP_SQUARE
                                                          : ENDCAP_BUTT;
    la.eMiterLimit = stroke->miterlimit;
  } else {
    la.elWidth.l = 1;
  }
  if (stroke->dash_len > 0) {
    float period = 0;
    for (int k = 0; k < stroke->dash_len && k < 32; ++k) period += stroke->dash_list[k];
    if (period > 0) {
      la.fl |= LA_STYLED;
      for (int k = 0; k < stroke->dash_len && k < 32; ++k) {
        FLOAT_LONG e{};
        // Geometric lines measure their style in world units, cosmetic ones in whole pixels.
        if (!cosmetic) e.e = stroke->dash_list[k];
        else e.l = std::max<LONG>(1, LONG(std::lround(stroke->dash_list[k] * expansion)));
        style.push_back(e);
      }
      if (style.size() % 2) style.insert(style.end(), style.begin(), style.end());
      la.cstyle = ULONG(style.size());
      la.pstyle = style.data();
      if (!cosmetic) la.elStyleState.e = stroke->dash_phase;
      else la.elStyleState.l = LONG(std::lround(stroke->dash_phase * expansion));
    }
  }
  host::Brush brush = brush_of(colour);
  POINTL origin = brush_origin();
  check(m().stroke_path(band.context, so, b.path.get(), clip(), world.get(), brush.get(), &origin, &la, kCopyPen),
        "KoRipStrokePath");
}

// A clip by a path: the pixels it covers, cut by the clip below it.
void Drawer::clip_path(const fz_path* path, bool even_odd, fz_matrix ctm) {
  PathBuilder b(top);
  b.m = ctm;
  if (!walk_path(ctx, path, b)) return fail("cannot read a path");
  // Documents clip by rectangles again and again (a plot's frame for each curve): an upright
  // rectangle needs no scan of its area.
  if (std::optional<RECTL> r = b.pixel_rectangle()) return push_clip(*r);
  PATHOBJ* po = b.path.get();
  host::Clip own = po ? host::Clip::from_path(po, even_odd, clip_bounds()) : host::Clip::rect(RECTL{0, 0, 0, 0});
  clips.push_back(host::Clip::intersect(clips.back(), own));
}

// A clip by text: the outlines of its glyphs (Type 3 glyphs by their boxes), cut by the clip
// below it.
void Drawer::clip_text(const fz_text* text, fz_matrix ctm) {
  PathBuilder outlines(top);
  for (const fz_text_span* span = text->head; span; span = span->next)
    for (int k = 0; k < span->len; ++k) {
      const fz_text_item& item = span->items[k];
      if (item.gid < 0) continue;
      const fz_matrix trm = glyph_matrix(*span, item, ctm);
      fz_rect box{};
      if (!mupdf(ctx, [&] { box = fz_bound_glyph(ctx, span->font, item.gid, trm); }) || !visible(box)) continue;
      fz_path* p = span->font->t3procs ? nullptr : glyph_outline(ctx, span->font, item.gid, trm);
      outlines.m = fz_identity;
      if (p) {
        walk_path(ctx, p, outlines);
        fz_drop_path(ctx, p);
      } else {
        PathBuilder::rect_to(ctx, &outlines, box.x0, box.y0, box.x1, box.y1);
      }
    }
  PATHOBJ* po = outlines.any ? outlines.path.get() : nullptr;
  host::Clip own = po ? host::Clip::from_path(po, false, clip_bounds()) : host::Clip::rect(RECTL{0, 0, 0, 0});
  clips.push_back(host::Clip::intersect(clips.back(), own));
}

// A clip: the rectangle `bounds`, cut by the clip below it.
void Drawer::push_clip(RECTL bounds) {
  if (is_empty(bounds)) bounds = RECTL{0, 0, 0, 0};
  clips.push_back(host::Clip::intersect(clips.back(), host::Clip::rect(bounds)));
}

// A font the engine realises for a span: from the document's own font program, or, for the
// standard fonts a document names without embedding them (MuPDF then draws with its own
// substitutes), from the platform's font configuration by family, its glyphs found by their
// characters. Null when the engine cannot load it; the glyphs are then filled as outlines.
const host::Font* Drawer::engine_font(fz_font* font, const fz_matrix& trm, bool& by_character) {
  const auto key = std::make_tuple(static_cast<const fz_font*>(font), trm.a, trm.b, trm.c, trm.d);
  by_character = is_substitute(font);
  if (auto it = cache.fonts.find(key); it != cache.fonts.end()) return it->second.get();
  host::FontSpec spec;
  spec.has_matrix = true;
  spec.matrix[0] = trm.a, spec.matrix[1] = trm.b, spec.matrix[2] = trm.c, spec.matrix[3] = trm.d;
  if (by_character) {
    const std::string name = font->name;
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    spec.family = has("Courier") || font->flags.is_mono  ? u"Courier New"
                  : has("Times") || font->flags.is_serif ? u"Times New Roman"
                                                         : u"Arial";
    spec.weight = fz_font_is_bold(ctx, font) ? 700 : 400;
    spec.italic = fz_font_is_italic(ctx, font) != 0;
  } else {
    auto& program = cache.programs[font];
    if (!program && font->buffer) {
      unsigned char* data = nullptr;
      const size_t size = fz_buffer_storage(ctx, font->buffer, &data);
      program = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    }
    spec.program = program;
  }
  auto realised = std::make_unique<host::Font>(spec);
  if (!*realised) {
    cache.warn(std::string("the engine cannot load the font ") + font->name + "; its glyphs are filled as outlines");
    realised.reset();
  }
  return (cache.fonts[key] = std::move(realised)).get();
}

// A standard font the document does not embed (its program is one of MuPDF's built-in ones), or
// any font MuPDF had to replace.
bool replaced_by_mupdf(fz_context* ctx, fz_font* font) {
  if (font->flags.ft_substitute) return true;
  if (!font->buffer) return false;
  unsigned char* data = nullptr;
  fz_buffer_storage(ctx, font->buffer, &data);
  static const char* const standard[] = {"Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
                                         "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                         "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};
  for (const char* name : standard) {
    int size = 0;
    if (fz_lookup_base14_font(ctx, name, &size) == data) return true;
  }
  return false;  // Symbol and ZapfDingbats keep MuPDF's programs: the configuration has no such faces
}

// Whether MuPDF draws the font with a substitute of its own, worked out once a page for each
// font, which the cache keeps alive from then on.
bool Drawer::is_substitute(fz_font* font) {
  auto [it, added] = cache.substitutes.try_emplace(font, false);
  if (added) {
    cache.kept_fonts.push_back(fz_keep_font(ctx, font));
    it->second = replaced_by_mupdf(ctx, font);
  }
  return it->second;
}

void Drawer::fill_text(fz_device* self, const fz_text* text, fz_matrix ctm, ULONG colour) {
  for (const fz_text_span* span = text->head; span && !failed(); span = span->next) {
    fz_font* font = span->font;
    const bool type3 = font->t3procs != nullptr;
    const fz_matrix linear = fz_concat(fz_matrix{span->trm.a, span->trm.b, span->trm.c, span->trm.d, 0, 0},
                                       fz_matrix{ctm.a, ctm.b, ctm.c, ctm.d, 0, 0});
    bool by_character = false;
    const host::Font* realised = type3 ? nullptr : engine_font(font, linear, by_character);
    engine::FontImpl* impl = realised && by_character ? engine::find_font(realised->get()) : nullptr;
    std::vector<HGLYPH> glyphs;
    std::vector<POINTL> origins;
    PathBuilder outlines(top);
    for (int k = 0; k < span->len && !failed(); ++k) {
      const fz_text_item& item = span->items[k];
      if (item.gid < 0) continue;
      const fz_matrix trm = glyph_matrix(*span, item, ctm);
      // A span runs over many bands: only the glyphs that reach this one are drawn.
      fz_rect box{};
      if (!mupdf(ctx, [&] { box = fz_bound_glyph(ctx, font, item.gid, trm); }) || !visible(box)) continue;
      if (type3) {
        // The glyph's own drawing, run on this device; an uncoloured glyph takes the text's colour.
        const bool coloured = font->t3flags && (font->t3flags[item.gid] & FZ_DEVFLAG_COLOR);
        const bool was = override_colour;
        const ULONG was_colour = text_colour;
        if (!coloured) override_colour = true, text_colour = colour;
        const bool ok = mupdf(ctx, [&] { fz_run_t3_glyph(ctx, font, item.gid, trm, self); });
        override_colour = was, text_colour = was_colour;
        if (!ok) cache.warn(std::string("cannot draw a glyph of the Type 3 font ") + font->name);
        continue;
      }
      if (realised) {
        const HGLYPH glyph =
            impl ? (item.ucs > 0 ? engine::glyph_index(*impl, char32_t(item.ucs)) : 0) : HGLYPH(item.gid);
        if (!impl || glyph != 0) {
          // The glyph's origin on the page's pixel grid, then on the band.
          glyphs.push_back(glyph);
          origins.push_back(POINTL{LONG(std::floor(clamp_coordinate(trm.e) + 0.5f)),
                                   LONG(std::floor(clamp_coordinate(trm.f) + 0.5f)) - top});
          continue;
        }
      }
      fz_path* p = glyph_outline(ctx, font, item.gid, trm);
      if (!p) continue;
      outlines.m = fz_identity;
      bool ok = walk_path(ctx, p, outlines);
      fz_drop_path(ctx, p);
      if (!ok) cache.warn(std::string("cannot read a glyph of the font ") + font->name);
    }
    if (failed()) return;
    host::Brush brush = brush_of(colour);
    POINTL origin = brush_origin();
    if (!glyphs.empty()) {
      host::GlyphString string = host::GlyphString::from_glyphs(*realised, std::move(glyphs), std::move(origins));
      if (!string.get()) return fail("cannot make a glyph string");
      check(m().text_out(band.context, so, string.get(), realised->get(), clip(), nullptr, nullptr, brush.get(),
                         nullptr, &origin, kCopyPen),
            "KoRipTextOut");
    }
    if (outlines.any && outlines.path.get())
      check(
          m().fill_path(band.context, so, outlines.path.get(), clip(), brush.get(), &origin, kCopyPen, FP_WINDINGMODE),
          "KoRipFillPath");
  }
}

// The picture of an image at the size it lands at, made once for the page.
const PageCache::Picture* Drawer::picture(fz_image* image, fz_matrix ctm) {
  const int w = std::max(1, int(std::lround(std::hypot(ctm.a, ctm.b))));
  const int h = std::max(1, int(std::lround(std::hypot(ctm.c, ctm.d))));
  const auto key = std::make_tuple(static_cast<const fz_image*>(image), w, h);
  if (auto it = cache.pictures.find(key); it != cache.pictures.end()) return it->second.get();
  auto& slot = cache.pictures[key];
  cache.kept_images.push_back(fz_keep_image(ctx, image));
  fz_pixmap* pix = image_pixels(ctx, image, ctm, false);
  if (!pix) {
    cache.warn("cannot decode an image; the page is drawn without it");
    return nullptr;
  }
  auto pic = std::make_unique<PageCache::Picture>();
  pic->width = pix->w, pic->height = pix->h;
  const bool alpha = pix->alpha != 0;
  pic->bitmap = std::make_unique<host::Bitmap>(pix->w, pix->h, alpha ? BMF_32BPP : BMF_24BPP);
  if (!*pic->bitmap) {
    fz_drop_pixmap(ctx, pix);
    cache.warn("an image is too large to draw; the page is drawn without it");
    return nullptr;
  }
  for (int y = 0; y < pix->h; ++y) {
    const uint8_t* s = pix->samples + ptrdiff_t(y) * pix->stride;
    uint8_t* d = pic->bitmap->row(y);
    const int n = pix->n;
    for (int x = 0; x < pix->w; ++x, s += n) {
      *d++ = s[2], *d++ = s[1], *d++ = s[0];  // blue, green, red
      if (alpha) *d++ = s[3];  // premultiplied, as MuPDF keeps it
    }
  }
  fz_drop_pixmap(ctx, pix);
  slot = std::move(pic);
  return slot.get();
}

void Drawer::fill_image(fz_image* image, fz_matrix ctm, float alpha) {
  const PageCache::Picture* pic = picture(image, ctm);
  if (!pic) return;
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(riprender::engine_format(band.format)));
  RECTL source{0, 0, pic->width, pic->height};
  POINTL origin = brush_origin();
  const bool has_alpha = pic->bitmap->surface()->iBitmapFormat == BMF_32BPP;
  if (is_upright(ctm)) {
    RECTL dest = on_band(RECTL{LONG(std::lround(clamp_coordinate(ctm.e))), LONG(std::lround(clamp_coordinate(ctm.f))),
                               LONG(std::lround(clamp_coordinate(ctm.e + ctm.a))),
                               LONG(std::lround(clamp_coordinate(ctm.f + ctm.d)))});
    if (is_empty(dest)) return;
    if (!has_alpha && alpha >= 1.0f) {
      check(m().stretch_blt(band.context, so, pic->bitmap->surface(), nullptr, clip(), xlate.get(), nullptr, &origin,
                            &dest, &source, nullptr, HALFTONE),
            "KoRipStretchBlt");
      return;
    }
    BLENDOBJ blend{BLENDFUNCTION{AC_SRC_OVER, 0, BYTE(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255)),
                                 BYTE(has_alpha ? AC_SRC_ALPHA : 0)}};
    check(m().alpha_blend(band.context, so, pic->bitmap->surface(), clip(), xlate.get(), &dest, &source, &blend),
          "KoRipAlphaBlend");
    return;
  }
  if (band.format == riprender::BandFormat::Mono && !has_alpha && alpha >= 1) return turned_on_mono(*pic, ctm);
  // Turned, skewed or mirrored: the parallelogram of the picture's top-left, top-right and
  // bottom-left corners.
  auto corner = [&](float u, float v) { return band_point(fz_transform_point_xy(u, v, ctm), top); };
  POINTFIX corners[3] = {corner(0, 0), corner(1, 0), corner(0, 1)};
  check(m().plg_blt(band.context, so, pic->bitmap->surface(), nullptr, clip(), xlate.get(), nullptr, &origin, corners,
                    &source, nullptr, HALFTONE),
        "KoRipPlgBlt");
}

// A turned picture on a 1-bit band: the engine's parallelogram transfer has no screen, so the
// picture is sampled at the band's pixel centres it covers (as the parallelogram transfer
// samples) and handed over upright and at its size, where the module screens it like any
// picture; the parallelogram itself clips.
void Drawer::turned_on_mono(const PageCache::Picture& pic, fz_matrix ctm) {
  const RECTL bounds = clip_bounds();
  const RECTL rect =
      intersect(pixels_of(image_bounds(ctm)), RECTL{bounds.left, bounds.top + top, bounds.right, bounds.bottom + top});
  if (is_empty(rect)) return;
  host::Bitmap upright(rect.right - rect.left, rect.bottom - rect.top, BMF_24BPP);
  if (!upright) return cache.warn("an image is too large to draw; the page is drawn without it");
  const fz_matrix inverse = fz_invert_matrix(ctm);
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    uint8_t* d = upright.row(y - rect.top);
    for (LONG x = rect.left; x < rect.right; ++x, d += 3) {
      const fz_point u = fz_transform_point_xy(float(x) + 0.5f, float(y) + 0.5f, inverse);
      const int sx = std::clamp(int(std::floor(u.x * float(pic.width))), 0, int(pic.width) - 1);
      const int sy = std::clamp(int(std::floor(u.y * float(pic.height))), 0, int(pic.height) - 1);
      const uint8_t* s = pic.bitmap->row(sy) + 3 * sx;
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
  }
  PathBuilder shape(top);
  shape.m = ctm;
  PathBuilder::rect_to(ctx, &shape, 0, 0, 1, 1);
  PATHOBJ* po = shape.path.get();
  if (!po) return fail("cannot make a path");
  const host::Clip within = host::Clip::intersect(clips.back(), host::Clip::from_path(po, false, bounds));
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(riprender::engine_format(band.format)));
  RECTL dest = on_band(rect), source{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  POINTL origin = brush_origin();
  check(m().stretch_blt(band.context, so, upright.surface(), nullptr, within.get(), xlate.get(), nullptr, &origin,
                        &dest, &source, nullptr, HALFTONE),
        "KoRipStretchBlt");
}

// The stencil sampled at every pixel centre it covers on the band (nearest sample), as a 1-bit
// mask over its rectangle there; null when it covers nothing of `within`. Rectangles are in
// page pixels.
std::unique_ptr<host::Bitmap> stencil_mask(fz_pixmap* pix, fz_matrix ctm, RECTL within, RECTL& rect) {
  rect = intersect(pixels_of(image_bounds(ctm)), within);
  if (is_empty(rect)) return nullptr;
  auto mask = std::make_unique<host::Bitmap>(rect.right - rect.left, rect.bottom - rect.top, BMF_1BPP);
  if (!*mask) return nullptr;
  std::memset(mask->surface()->pvBits, 0, mask->surface()->cjBits);
  const fz_matrix inverse = fz_invert_matrix(ctm);
  const int n = pix->n;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    uint8_t* row = mask->row(y - rect.top);
    for (LONG x = rect.left; x < rect.right; ++x) {
      const fz_point u = fz_transform_point_xy(float(x) + 0.5f, float(y) + 0.5f, inverse);
      if (!(u.x >= 0 && u.x < 1 && u.y >= 0 && u.y < 1)) continue;
      const int sx = std::min(pix->w - 1, int(u.x * float(pix->w)));
      const int sy = std::min(pix->h - 1, int(u.y * float(pix->h)));
      if (pix->samples[ptrdiff_t(sy) * pix->stride + ptrdiff_t(sx) * n + n - 1] >= 128) {
        const LONG k = x - rect.left;
        row[k >> 3] |= uint8_t(0x80u >> (k & 7));
      }
    }
  }
  return mask;
}

void Drawer::fill_image_mask(fz_image* image, fz_matrix ctm, ULONG colour) {
  fz_pixmap* pix = image_pixels(ctx, image, ctm, true);
  if (!pix) return cache.warn("cannot decode an image mask; the page is drawn without it");
  RECTL rect{};
  const RECTL bounds = clip_bounds();
  std::unique_ptr<host::Bitmap> mask =
      stencil_mask(pix, ctm, {bounds.left, bounds.top + top, bounds.right, bounds.bottom + top}, rect);
  fz_drop_pixmap(ctx, pix);
  if (!mask) return;
  rect = on_band(rect);
  host::Brush brush = brush_of(colour);
  POINTL origin = brush_origin(), mask_at{0, 0};
  // Where the stencil's bit is 1 the brush (PATCOPY), elsewhere the band as it is.
  check(m().bit_blt(band.context, so, nullptr, mask->surface(), clip(), nullptr, &rect, nullptr, &mask_at, brush.get(),
                    &origin, 0xAAF0),
        "KoRipBitBlt");
}

// A stencil as a clip: its rows of set pixels as rectangles.
void Drawer::clip_image_mask(fz_image* image, fz_matrix ctm) {
  fz_pixmap* pix = image_pixels(ctx, image, ctm, true);
  RECTL rect{};
  const RECTL bounds = clip_bounds();
  std::unique_ptr<host::Bitmap> mask =
      pix ? stencil_mask(pix, ctm, {bounds.left, bounds.top + top, bounds.right, bounds.bottom + top}, rect) : nullptr;
  if (pix) fz_drop_pixmap(ctx, pix);
  rect = on_band(rect);
  std::vector<RECTL> rects;
  if (mask) {
    for (LONG y = 0; y < rect.bottom - rect.top; ++y) {
      const uint8_t* row = mask->row(y);
      LONG x = 0;
      const LONG w = rect.right - rect.left;
      while (x < w) {
        while (x < w && !(row[x >> 3] & (0x80u >> (x & 7)))) ++x;
        const LONG start = x;
        while (x < w && (row[x >> 3] & (0x80u >> (x & 7)))) ++x;
        if (x > start) rects.push_back(RECTL{rect.left + start, rect.top + y, rect.left + x, rect.top + y + 1});
      }
    }
  }
  if (rects.empty()) clips.push_back(host::Clip::rect(RECTL{0, 0, 0, 0}));
  else clips.push_back(host::Clip::complex(rects));
}

// An axial shading whose axis runs along a side of the page and whose colours run evenly from
// one end to the other, as the engine's two-vertex gradient: between the ends of the axis, and
// beyond them in the end colours where the shading extends. False when the shading is not of
// that kind (MuPDF draws it then).
bool Drawer::gradient(fz_shade* shade, fz_matrix ctm, fz_color_params cp) {
  if (shade->type != FZ_LINEAR || !shade->use_function || !m().gradient_fill) return false;
  const fz_matrix mx = fz_concat(shade->matrix, ctm);
  if (std::fabs(mx.b) > 1e-4f || std::fabs(mx.c) > 1e-4f) return false;
  const float* from = shade->u.l_or_r.coords[0];
  const float* to = shade->u.l_or_r.coords[1];
  const bool across = std::fabs(from[1] - to[1]) < 1e-6f, down = std::fabs(from[0] - to[0]) < 1e-6f;
  if (across == down) return false;
  const int n = fz_colorspace_n(ctx, shade->colorspace);
  for (int i = 1; i < 255; ++i)
    for (int c = 0; c < n; ++c) {
      const float even = shade->function[0][c] + (shade->function[255][c] - shade->function[0][c]) * float(i) / 255;
      if (std::fabs(shade->function[i][c] - even) > 1.0f / 512) return false;
    }
  ULONG ends[2] = {colour_of(shade->colorspace, shade->function[0], cp),
                   colour_of(shade->colorspace, shade->function[255], cp)};
  const fz_point a = fz_transform_point_xy(from[0], from[1], mx), b = fz_transform_point_xy(to[0], to[1], mx);
  // Where the shading may paint, in band pixels: its box (when it has one) within the clip.
  RECTL where = clip_bounds();
  if (!fz_is_infinite_rect(shade->bbox))
    where = intersect(where, on_band(pixels_of(fz_transform_rect(shade->bbox, mx))));
  if (is_empty(where)) return true;
  // The ends of the axis in whole pixels along it, first the lower.
  LONG lo = LONG(std::lround(clamp_coordinate(across ? a.x : a.y))),
       hi = LONG(std::lround(clamp_coordinate(across ? b.x : b.y)));
  bool extend[2] = {shade->u.l_or_r.extend[0] != 0, shade->u.l_or_r.extend[1] != 0};
  if (!across) lo -= top, hi -= top;
  if (lo > hi) std::swap(lo, hi), std::swap(ends[0], ends[1]), std::swap(extend[0], extend[1]);
  const LONG first = across ? where.left : where.top, last = across ? where.right : where.bottom;
  auto vertex = [](LONG x, LONG y, ULONG c) {
    return TRIVERTEX{
        x, y, COLOR16((c & 0xFF) * 257), COLOR16((c >> 8 & 0xFF) * 257), COLOR16((c >> 16 & 0xFF) * 257), 0xFFFF};
  };
  POINTL origin = brush_origin();
  // One run of the axis, [u0, u1), from colour c0 to c1.
  auto run = [&](LONG u0, LONG u1, ULONG c0, ULONG c1) {
    u0 = std::max(u0, first), u1 = std::min(u1, last);
    if (u0 >= u1 || failed()) return;
    RECTL r = across ? RECTL{u0, where.top, u1, where.bottom} : RECTL{where.left, u0, where.right, u1};
    TRIVERTEX v[2] = {vertex(r.left, r.top, c0), vertex(r.right, r.bottom, c1)};
    GRADIENT_RECT mesh{0, 1};
    check(m().gradient_fill(band.context, so, clip(), nullptr, v, 2, &mesh, 1, &r, &origin,
                            across ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V),
          "KoRipGradientFill");
  };
  if (extend[0]) run(first, lo, ends[0], ends[0]);
  if (hi > lo) run(lo, hi, ends[0], ends[1]);
  if (extend[1]) run(hi, last, ends[1], ends[1]);
  return true;
}

// ---- Parts drawn by MuPDF --------------------------------------------------------------------

bool Drawer::begin_capture(fz_rect area) {
  capture.active = true;
  capture.depth = 0;
  RECTL r = intersect(on_band(pixels_of(area)), clip_bounds());
  if (is_empty(r)) return true;  // nothing shows: the calls are taken and dropped
  // MuPDF draws in page pixels.
  fz_irect box{int(r.left), int(r.top + top), int(r.right), int(r.bottom + top)};
  if (!mupdf(ctx, [&] {
        capture.pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
        seed(capture.pixmap);
        capture.draw = fz_new_draw_device(ctx, fz_identity, capture.pixmap);
      })) {
    drop_capture();
    capture.active = true;
    fail("cannot make a pixmap for a transparency group or shading");
    return false;
  }
  return true;
}

// The band under the pixmap, opaque: blend modes, groups that are not isolated and soft masks
// see what is already drawn. On 1-bit bands each dot is black or white.
void Drawer::seed(fz_pixmap* pix) const {
  const SURFOBJ* band_so = so;
  for (int y = 0; y < pix->h; ++y) {
    uint8_t* d = pix->samples + ptrdiff_t(y) * pix->stride;
    const auto* row = static_cast<const uint8_t*>(band_so->pvScan0) + ptrdiff_t(pix->y - top + y) * band_so->lDelta;
    for (int x = pix->x; x < pix->x + pix->w; ++x, d += 4) {
      switch (band.format) {
        case riprender::BandFormat::Mono: d[0] = d[1] = d[2] = (row[x >> 3] & (0x80u >> (x & 7))) ? 255 : 0; break;
        case riprender::BandFormat::Grey: d[0] = d[1] = d[2] = row[x]; break;
        default: d[0] = row[3 * x], d[1] = row[3 * x + 1], d[2] = row[3 * x + 2]; break;
      }
      d[3] = 255;
    }
  }
}

void Drawer::drop_capture() {
  if (capture.draw) fz_drop_device(ctx, capture.draw);
  if (capture.pixmap) fz_drop_pixmap(ctx, capture.pixmap);
  capture = Capture{};
}

// The captured pixels blended back onto the band through the current clip (they are opaque, the
// band's own pixels where nothing was drawn). On 1-bit bands the engine screens the blend from
// the target rectangle's corner: the rectangle starts on the page's 16-pixel grid so that the
// dots run on across bands; dots the part left as they were come back unchanged.
void Drawer::finish_capture() {
  fz_pixmap* pix = capture.pixmap;
  const bool ok = !capture.draw || mupdf(ctx, [&] { fz_close_device(ctx, capture.draw); });
  if (!pix || !ok) {
    if (!ok) fail("MuPDF could not draw a transparency group or shading");
    drop_capture();
    return;
  }
  blend_pixels(pix);
  drop_capture();
}

// A pixmap of page pixels (premultiplied) blended onto the band through the current clip: the
// part of it on the band's rows, cut to its covered pixels. On 1-bit bands the engine screens
// the blend from the target rectangle's corner: the rectangle starts on the page's 16-pixel grid
// so that the dots run on across bands; dots under opaque black or white come back unchanged.
void Drawer::blend_pixels(const fz_pixmap* pix) {
  const LONG px = pix->x, py = pix->y - top;  // the pixmap's corner in band pixels
  const LONG first = std::max<LONG>(0, -py), last = std::min<LONG>(pix->h, area.bottom - py);
  LONG x0 = pix->w, x1 = -1, y0 = last, y1 = -1;
  for (LONG y = first; y < last; ++y) {
    const uint8_t* s = pix->samples + ptrdiff_t(y) * pix->stride;
    for (LONG x = 0; x < pix->w; ++x)
      if (s[x * 4 + 3]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = y;
  }
  if (x1 < 0) return;
  RECTL dest{px + x0, py + y0, px + x1 + 1, py + y1 + 1};
  RECTL grid = dest;
  if (band.format == riprender::BandFormat::Mono) {
    grid.left -= ((grid.left % 16) + 16) % 16;
    const LONG page_top = grid.top + band.top;
    grid.top -= ((page_top % 16) + 16) % 16;
  }
  host::Bitmap src(grid.right - grid.left, grid.bottom - grid.top, BMF_32BPP);
  if (!src) return fail("cannot make a bitmap for a transparency group or shading");
  std::memset(src.surface()->pvBits, 0, src.surface()->cjBits);
  for (LONG y = dest.top; y < dest.bottom; ++y) {
    const uint8_t* s = pix->samples + ptrdiff_t(y - py) * pix->stride + ptrdiff_t(dest.left - px) * 4;
    uint8_t* d = src.row(y - grid.top) + (dest.left - grid.left) * 4;
    for (LONG x = dest.left; x < dest.right; ++x, s += 4, d += 4) d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
  }
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(riprender::engine_format(band.format)));
  RECTL source{0, 0, grid.right - grid.left, grid.bottom - grid.top};
  BLENDOBJ blend{BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
  check(m().alpha_blend(band.context, so, src.surface(), clip(), xlate.get(), &grid, &source, &blend),
        "KoRipAlphaBlend");
}

// A shading MuPDF draws. How MuPDF cuts a shading into pieces depends on the area it draws in,
// so the area is fixed by the page rather than the band: stripes of kShadeStripe page rows, as
// wide as the shading (within the page), each drawn whole and its rows on the band blended on.
void Drawer::fill_shade(fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  fz_rect bounds{};
  if (!mupdf(ctx, [&] { bounds = fz_bound_shade(ctx, shade, ctm); })) return fail("cannot read a shading");
  const RECTL reach = intersect(pixels_of(bounds), RECTL{0, 0, area.right, LONG(kFarAway)});
  const RECTL shown = intersect(on_band(reach), clip_bounds());
  if (is_empty(shown)) return;
  const LONG from = (shown.top + top) / kShadeStripe * kShadeStripe, to = shown.bottom + top;
  for (LONG stripe = from; stripe < to && !failed(); stripe += kShadeStripe) {
    const fz_irect box{int(reach.left), int(std::max(stripe, reach.top)), int(reach.right),
                       int(std::min(stripe + kShadeStripe, reach.bottom))};
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    const bool ok = mupdf(ctx, [&] {
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
      fz_clear_pixmap(ctx, pix);
      draw = fz_new_draw_device(ctx, fz_identity, pix);
      fz_fill_shade(ctx, draw, shade, ctm, alpha, cp);
      fz_close_device(ctx, draw);
    });
    if (draw) fz_drop_device(ctx, draw);
    if (ok) blend_pixels(pix);
    else fail("MuPDF could not draw a shading");
    if (pix) fz_drop_pixmap(ctx, pix);
  }
}

// ---- The device's callbacks ------------------------------------------------------------------

Drawer& drawer_of(fz_device* dev) { return *reinterpret_cast<BandDevice*>(dev)->drawer; }

// Runs a callback's body, keeping C++ exceptions inside it.
template <class Body>
void guarded(fz_device* dev, Body body) {
  Drawer& d = drawer_of(dev);
  if (d.failed()) return;
  try {
    body(d);
  } catch (const std::bad_alloc&) {
    d.fail("out of memory");
  } catch (...) {
    d.fail("unexpected error");
  }
}

// Sends a call to the capture's draw device (none when the capture shows nothing); `change`
// counts the calls that open (+1) and close (-1) a part, and the capture ends when the count
// comes back to 0.
template <class Call>
void forward(fz_context* ctx, Drawer& d, int change, const Call& call) {
  fz_device* draw = d.capture.draw;
  if (draw && !mupdf(ctx, [&] { call(draw); })) d.fail("MuPDF could not draw a transparency group or shading");
  d.capture.depth += change;
  if (d.capture.depth <= 0) d.finish_capture();
}

// A call MuPDF draws: into the open capture, or into a capture of its own over `area()` (worked
// out only when needed).
template <class Area, class Call>
void to_mupdf(fz_context* ctx, Drawer& d, int change, const Area& area, const Call& call) {
  if (!d.capture.active && !d.begin_capture(area())) return;
  forward(ctx, d, change, call);
}

// A painting call under constant alpha: into the open capture; nowhere when wholly transparent;
// drawn by MuPDF on its own when partly. False when none of these took it: the band's to draw.
template <class Area, class Call>
bool taken_by_mupdf(fz_context* ctx, Drawer& d, float alpha, const Area& area, const Call& call) {
  if (!d.capture.active && alpha >= 1) return false;
  if (d.capture.active || alpha > 0) to_mupdf(ctx, d, 0, area, call);
  return true;
}

void dev_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (taken_by_mupdf(
            ctx, d, alpha, [&] { return fz_bound_path(ctx, path, nullptr, ctm); },
            [&](fz_device* draw) { fz_fill_path(ctx, draw, path, even_odd, ctm, cs, colour, alpha, cp); }))
      return;
    d.fill_path(path, even_odd != 0, ctm, d.colour_of(cs, colour, cp));
  });
}

void dev_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* colour, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (taken_by_mupdf(
            ctx, d, alpha, [&] { return fz_bound_path(ctx, path, stroke, ctm); },
            [&](fz_device* draw) { fz_stroke_path(ctx, draw, path, stroke, ctm, cs, colour, alpha, cp); }))
      return;
    d.stroke_path(path, stroke, ctm, d.colour_of(cs, colour, cp));
  });
}

void dev_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, 1, [&](fz_device* draw) { fz_clip_path(ctx, draw, path, even_odd, ctm, scissor); });
      return;
    }
    d.clip_path(path, even_odd != 0, ctm);
  });
}

// The engine has no clip by a stroke's outline: what such a clip holds is drawn by MuPDF.
void dev_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
  guarded(dev, [&](Drawer& d) {
    to_mupdf(
        ctx, d, 1, [&] { return fz_bound_path(ctx, path, stroke, ctm); },
        [&](fz_device* draw) { fz_clip_stroke_path(ctx, draw, path, stroke, ctm, scissor); });
  });
}

void dev_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (taken_by_mupdf(
            ctx, d, alpha, [&] { return fz_bound_text(ctx, text, nullptr, ctm); },
            [&](fz_device* draw) { fz_fill_text(ctx, draw, text, ctm, cs, colour, alpha, cp); }))
      return;
    d.fill_text(dev, text, ctm, d.colour_of(cs, colour, cp));
  });
}

// Outlined text and clips by stroked text are drawn by MuPDF.
void dev_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                     fz_colorspace* cs, const float* colour, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    to_mupdf(
        ctx, d, 0, [&] { return fz_bound_text(ctx, text, stroke, ctm); },
        [&](fz_device* draw) { fz_stroke_text(ctx, draw, text, stroke, ctm, cs, colour, alpha, cp); });
  });
}

void dev_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, 1, [&](fz_device* draw) { fz_clip_text(ctx, draw, text, ctm, scissor); });
      return;
    }
    d.clip_text(text, ctm);
  });
}

void dev_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                          fz_matrix ctm, fz_rect scissor) {
  guarded(dev, [&](Drawer& d) {
    to_mupdf(
        ctx, d, 1, [&] { return fz_bound_text(ctx, text, stroke, ctm); },
        [&](fz_device* draw) { fz_clip_stroke_text(ctx, draw, text, stroke, ctm, scissor); });
  });
}

void dev_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) forward(ctx, d, 0, [&](fz_device* draw) { fz_ignore_text(ctx, draw, text, ctm); });
  });
}

void dev_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, 0, [&](fz_device* draw) { fz_fill_shade(ctx, draw, shade, ctm, alpha, cp); });
      return;
    }
    if (alpha >= 1 && d.gradient(shade, ctm, cp)) return;
    d.fill_shade(shade, ctm, alpha, cp);
  });
}

void dev_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, 0, [&](fz_device* draw) { fz_fill_image(ctx, draw, image, ctm, alpha, cp); });
      return;
    }
    if (alpha <= 0 || !d.visible(image_bounds(ctm))) return;
    if (!is_upright(ctm) && (alpha < 1 || image->mask))
      return to_mupdf(
          ctx, d, 0, [&] { return image_bounds(ctm); },
          [&](fz_device* draw) { fz_fill_image(ctx, draw, image, ctm, alpha, cp); });
    d.fill_image(image, ctm, alpha);
  });
}

void dev_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                         const float* colour, float alpha, fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    if (taken_by_mupdf(
            ctx, d, alpha, [&] { return image_bounds(ctm); },
            [&](fz_device* draw) { fz_fill_image_mask(ctx, draw, image, ctm, cs, colour, alpha, cp); }) ||
        !d.visible(image_bounds(ctm)))
      return;
    d.fill_image_mask(image, ctm, d.colour_of(cs, colour, cp));
  });
}

// A stencil of one bit clips by its rectangles; a soft mask (an image's SMask) makes what it
// clips a part drawn by MuPDF.
void dev_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  guarded(dev, [&](Drawer& d) {
    if (!d.capture.active && image->bpc == 1) return d.clip_image_mask(image, ctm);
    to_mupdf(
        ctx, d, 1, [&] { return image_bounds(ctm); },
        [&](fz_device* draw) { fz_clip_image_mask(ctx, draw, image, ctm, scissor); });
  });
}

void dev_pop_clip(fz_context* ctx, fz_device* dev) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, -1, [&](fz_device* draw) { fz_pop_clip(ctx, draw); });
      return;
    }
    if (d.clips.size() > 1) d.clips.pop_back();
  });
}

void dev_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                    fz_color_params cp) {
  guarded(dev, [&](Drawer& d) {
    to_mupdf(
        ctx, d, 1, [&] { return area; },
        [&](fz_device* draw) { fz_begin_mask(ctx, draw, area, luminosity, cs, bc, cp); });
  });
}

void dev_end_mask(fz_context* ctx, fz_device* dev) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) forward(ctx, d, 0, [&](fz_device* draw) { fz_end_mask(ctx, draw); });
  });
}

// A group without transparency of its own (opaque, normal blending, not knockout) changes
// nothing: its calls go straight to the band. Any other group is drawn by MuPDF.
void dev_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                     int blendmode, float alpha) {
  guarded(dev, [&](Drawer& d) {
    if (!d.capture.active && alpha >= 1 && blendmode == FZ_BLEND_NORMAL && !knockout) {
      ++d.passed_groups;
      return;
    }
    to_mupdf(
        ctx, d, 1, [&] { return area; },
        [&](fz_device* draw) { fz_begin_group(ctx, draw, area, cs, isolated, knockout, blendmode, alpha); });
  });
}

void dev_end_group(fz_context* ctx, fz_device* dev) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) {
      forward(ctx, d, -1, [&](fz_device* draw) { fz_end_group(ctx, draw); });
      return;
    }
    if (d.passed_groups > 0) --d.passed_groups;
  });
}

int dev_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                   int id) {
  int cached = 0;
  guarded(dev, [&](Drawer& d) {
    // The area to tile is in the pattern's space.
    to_mupdf(
        ctx, d, 1, [&] { return fz_transform_rect(area, ctm); },
        [&](fz_device* draw) { cached = fz_begin_tile_id(ctx, draw, area, view, xstep, ystep, ctm, id); });
  });
  return cached;
}

void dev_end_tile(fz_context* ctx, fz_device* dev) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) forward(ctx, d, -1, [&](fz_device* draw) { fz_end_tile(ctx, draw); });
  });
}

void dev_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) forward(ctx, d, 0, [&](fz_device* draw) { fz_render_flags(ctx, draw, set, clear); });
  });
}

void dev_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces) {
  guarded(dev, [&](Drawer& d) {
    if (d.capture.active) forward(ctx, d, 0, [&](fz_device* draw) { fz_set_default_colorspaces(ctx, draw, spaces); });
  });
}

BandDevice* new_band_device(fz_context* ctx, Drawer* drawer) {
  BandDevice* dev = nullptr;
  if (!mupdf(ctx, [&] { dev = fz_new_derived_device(ctx, BandDevice); })) return nullptr;
  dev->drawer = drawer;
  dev->super.fill_path = dev_fill_path;
  dev->super.stroke_path = dev_stroke_path;
  dev->super.clip_path = dev_clip_path;
  dev->super.clip_stroke_path = dev_clip_stroke_path;
  dev->super.fill_text = dev_fill_text;
  dev->super.stroke_text = dev_stroke_text;
  dev->super.clip_text = dev_clip_text;
  dev->super.clip_stroke_text = dev_clip_stroke_text;
  dev->super.ignore_text = dev_ignore_text;
  dev->super.fill_shade = dev_fill_shade;
  dev->super.fill_image = dev_fill_image;
  dev->super.fill_image_mask = dev_fill_image_mask;
  dev->super.clip_image_mask = dev_clip_image_mask;
  dev->super.pop_clip = dev_pop_clip;
  dev->super.begin_mask = dev_begin_mask;
  dev->super.end_mask = dev_end_mask;
  dev->super.begin_group = dev_begin_group;
  dev->super.end_group = dev_end_group;
  dev->super.begin_tile = dev_begin_tile;
  dev->super.end_tile = dev_end_tile;
  dev->super.render_flags = dev_render_flags;
  dev->super.set_default_colorspaces = dev_set_default_colorspaces;
  return dev;
}

bool run_list(fz_context* ctx, fz_display_list* list, fz_device* dev, fz_matrix ctm, fz_rect scissor) {
  return mupdf(ctx, [&] {
    fz_run_display_list(ctx, list, dev, ctm, scissor, nullptr);
    fz_close_device(ctx, dev);
  });
}

}  // namespace

bool draw_band(fz_context* ctx, fz_display_list* list, fz_matrix page_ctm, int page_width, const BandTarget& band,
               PageCache& cache, std::string& error) {
  cache.ctx = ctx;
  Drawer drawer(ctx, band, page_width, cache);
  BandDevice* dev = new_band_device(ctx, &drawer);
  if (!dev) return error = "out of memory", false;
  // Page coordinates throughout; the band's rows as the scissor.
  const fz_rect scissor{0, float(band.top), float(page_width), float(band.top + drawer.area.bottom)};
  const bool ran = run_list(ctx, list, &dev->super, page_ctm, scissor);
  fz_drop_device(ctx, &dev->super);
  if (drawer.failed()) return error = drawer.error, false;
  if (!ran) return error = "MuPDF could not replay the page", false;
  return true;
}

}  // namespace pdfrip
