// What the operating system does before it calls a driver: engine bitmaps for bands and
// sources, solid and pattern brushes, translation objects from a source palette to a band
// format, and clip objects. For the driver's side only (tools and tests); each object is owned
// by its wrapper and released with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/font_object.h"
#include "platform/engine/objects.h"
#include "platform/engine/path.h"
#include "platform/engine/text_string.h"
#include "platform/engine/xform.h"

namespace host {

using engine::RealiseBrushFn;
using engine::TargetKind;

// The colours a band format holds: 1-bit black and white, 8-bit grey, 24 and 32-bit RGB.
TargetKind target_kind_for(ULONG format);

// An engine bitmap, created and locked; null surface() when creation failed.
class Bitmap {
 public:
  Bitmap(LONG width, LONG height, ULONG format, bool top_down = true, LONG stride = 0);
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&&) = delete;
  Bitmap(const Bitmap&) = delete;

  SURFOBJ* surface() const { return so_; }
  HSURF handle() const { return reinterpret_cast<HSURF>(bitmap_); }
  explicit operator bool() const { return so_ != nullptr; }
  uint8_t* row(LONG y) const { return static_cast<uint8_t*>(so_->pvScan0) + int64_t(y) * so_->lDelta; }

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

class Brush {
 public:
  // A solid brush from a pixel value of the target's format; `colour` is what
  // BRUSHOBJ_ulGetBrushColor reports (red in the low byte).
  static Brush solid(ULONG pixel, ULONG colour = 0);
  // A solid brush of a logical colour, realised for a target format.
  static Brush solid_colour(ULONG colour, ULONG target_format);
  // A pattern brush; pattern, translation, mask and target stay owned by the caller.
  static Brush pattern(SURFOBJ* pattern, XLATEOBJ* pattern_xlate = nullptr, SURFOBJ* mask = nullptr,
                       SURFOBJ* target = nullptr, RealiseBrushFn realise = nullptr,
                       void* context = nullptr);

  BRUSHOBJ* get() const { return impl_ ? &impl_->bo : nullptr; }

 private:
  struct Deleter {
    void operator()(engine::BrushImpl* b) const { engine::delete_brush(&b->bo); }
  };
  std::unique_ptr<engine::BrushImpl, Deleter> impl_;
};

class Xlate {
 public:
  static Xlate indexed(std::vector<ULONG> colours, TargetKind target,
                       std::vector<ULONG> target_palette = {});
  static Xlate bitfields(ULONG red, ULONG green, ULONG blue, TargetKind target);
  static Xlate rgb(TargetKind target);  // byte 0 red
  static Xlate bgr(TargetKind target);  // byte 0 blue, as in bitmap files

  XLATEOBJ* get() const { return impl_ ? &impl_->xo : nullptr; }

 private:
  static Xlate make(const engine::SourcePalette& p, TargetKind target, std::vector<ULONG> pal = {});
  struct Deleter {
    void operator()(engine::XlateImpl* x) const { engine::delete_xlate(&x->xo); }
  };
  std::unique_ptr<engine::XlateImpl, Deleter> impl_;
};

class Clip {
 public:
  static Clip trivial();
  static Clip rect(const RECTL& r);
  static Clip complex(const std::vector<RECTL>& rects);
  // The pixels whose centres the path covers (the fill rule of EngFillPath: even-odd or
  // winding) within `within`, as disjoint rectangles with identical rows joined; one rectangle
  // gives a DC_RECT clip, none a clip that lets nothing through (DC_RECT, empty bounds).
  static Clip from_path(PATHOBJ* path, bool even_odd, const RECTL& within);
  // What both clips let through, as a new clip (trivial only when both are).
  static Clip intersect(const Clip& a, const Clip& b);

  CLIPOBJ* get() const { return impl_ ? &impl_->co : nullptr; }
  const std::vector<RECTL>& rectangles() const { return impl_->rects; }

 private:
  struct Deleter {
    void operator()(engine::ClipImpl* c) const { engine::delete_clip(&c->co); }
  };
  std::unique_ptr<engine::ClipImpl, Deleter> impl_;
};

// A transform object: row-vector matrix (eM11 eM12; eM21 eM22) and translation (eDx, eDy).
class Xform {
 public:
  static Xform identity() { return matrix({1, 0, 0, 1, 0, 0}); }
  static Xform matrix(const XFORML& m);
  XFORMOBJ* get() const { return impl_ ? &impl_->xo : nullptr; }

 private:
  struct Deleter {
    void operator()(engine::XformImpl* x) const { engine::delete_xform(&x->xo); }
  };
  std::unique_ptr<engine::XformImpl, Deleter> impl_;
};

// A path of figures in 28.4 fixed point, as the operating system hands it to a driver.
// move_to starts a figure; a line or curve with no figure open starts one at the origin, or,
// after close_figure, at the start of the figure just closed (where the pen then stands). A
// figure of a lone point is dropped. The engine object is made on the first get() after a
// change and lives as long as the builder.
class Path {
 public:
  Path();
  Path& move_to(POINTFIX p);                              // starts a figure
  Path& line_to(POINTFIX p);
  Path& bezier_to(POINTFIX c1, POINTFIX c2, POINTFIX p);  // cubic
  Path& close_figure();
  PATHOBJ* get() const;                                   // null if it could not be made
  static POINTFIX fix(double x, double y);                // pixels to 28.4, rounded

 private:
  engine::Figure& open_figure();

  std::vector<engine::Figure> figures_;
  bool open_ = false;
  POINTFIX pen_{0, 0};
  struct Deleter {
    void operator()(engine::PathImpl* p) const { engine::delete_path(&p->po); }
  };
  mutable std::unique_ptr<engine::PathImpl, Deleter> impl_;
  mutable bool dirty_ = true;
};

}  // namespace host

namespace host {

// ---- Fonts and glyph strings ---------------------------------------------------------------

struct FontSpec {
  std::u16string family = u"Arial";  // resolved through the project's font configuration
  double em_pixels = 0;            // em height in device pixels (size in points * dpi / 72)
  int weight = 400;                // 400 regular, 700 bold
  bool italic = false;
  double angle_degrees = 0;        // counter-clockwise escapement, as the platform's fonts
  bool device = false;             // a device font (FO_TYPE_DEVICE): no outlines, no transform
  // The bytes of a font file (TrueType, OpenType, bare CFF, Type 1, ...); when set, family,
  // weight and italic are not used and face_index picks the face within the file.
  std::shared_ptr<const std::vector<uint8_t>> program;
  int face_index = 0;
  // The glyph matrix: a glyph point (u, v) in ems (v up) lands at the glyph origin plus
  // (matrix[0] u + matrix[2] v, matrix[1] u + matrix[3] v) device pixels (y down). When set,
  // em_pixels and angle_degrees are not used and glyphs are unhinted.
  bool has_matrix = false;
  double matrix[4] = {0, 0, 0, 0};
};

// A realised font. A size of 0 or less, above engine::kMaxEmPixels or not a number, a glyph
// matrix that is singular, not finite or longer than that in either em vector, bytes FreeType
// cannot open, or a font configuration that cannot be loaded, gives no font.
class Font {
 public:
  explicit Font(const FontSpec& spec);
  FONTOBJ* get() const;           // null if the font could not be made
  explicit operator bool() const;

 private:
  struct Deleter {
    void operator()(engine::FontImpl* f) const { engine::delete_font(&f->fo); }
  };
  std::unique_ptr<engine::FontImpl, Deleter> impl_;
};

// A glyph string; it points into its font's glyph cache, so the font must outlive it.
class GlyphString {
 public:
  // Lays out `text` with `font` starting at the baseline origin (device pixels, band-relative),
  // glyph positions from the hinted advances along the font's direction.
  GlyphString(const Font& font, std::u16string text, POINTL origin);
  // Glyph handles (the font's glyph indices), each at its own origin (device pixels,
  // band-relative); no text. An index the face does not have draws nothing. No string (null
  // get()) when the lists differ in length or the font is missing.
  static GlyphString from_glyphs(const Font& font, std::vector<HGLYPH> glyphs, std::vector<POINTL> origins);
  STROBJ* get() const;            // null when the font is missing
  RECTL bounds() const;           // rclBkGround

 private:
  GlyphString() = default;
  struct Deleter {
    void operator()(engine::StringImpl* s) const { engine::delete_string(&s->so); }
  };
  std::unique_ptr<engine::StringImpl, Deleter> impl_;
};

}  // namespace host
