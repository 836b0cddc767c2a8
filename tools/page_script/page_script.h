// Page scripts of the page renderer: a JSON file that describes one page (size, resolution,
// band height and format, the driver's flags) and the drawing calls to issue on it. Positions
// and sizes are millimetres on the page, turned into device pixels at the render resolution.
//
// A script error names the line of the script and the field, as "line 12: operations[3].rect:
// expected four numbers".
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace riprender {

enum class BandFormat { Mono, Grey, Rgb };

const char* format_name(BandFormat format);
std::optional<BandFormat> parse_format(std::string_view name);

// A colour with red in the low byte, as the engine's colour values hold it.
struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  uint32_t value() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
};

// Millimetres on the page, left and top inclusive.
struct PageRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A page size in millimetres from a name ("A4", "A5", "A3", "Letter", "Legal") or "WxH" in
// millimetres ("100x50").
std::optional<std::pair<double, double>> parse_page_size(std::string_view text);

// The kinds of operation. Every stage keeps one row per kind in a table in this order: the
// reader (page_script.cpp), the renderer's placing and drawing, the PDF writer. A new kind is a
// value here and a row in each table; `rows_in_step` refuses a table that lacks it at compile
// time.
enum class OpKind { Fill, Pattern, Image, Gradient, Blend, Path, Text, Watermark, BitmapWatermark, DateLine };
inline constexpr size_t kOpKinds = size_t(OpKind::DateLine) + 1;

// True when `rows` has one row per kind, row k for kind k.
template <class Rows>
constexpr bool rows_in_step(const Rows& rows) {
  if (std::size(rows) != kOpKinds) return false;
  for (size_t k = 0; k < kOpKinds; ++k)
    if (rows[k].kind != OpKind(k)) return false;
  return true;
}

// The kind's name in scripts ("fill", "bitmap_watermark", ...).
const char* op_name(OpKind kind);

// A point of a path or a text origin, millimetres on the page.
struct PagePoint {
  double x = 0, y = 0;
};

// A figure of a path: straight lines and cubic Beziers from `start`, open or closed.
struct PathSegment {
  bool bezier = false;
  PagePoint c1, c2;  // Beziers: the control points
  PagePoint to;
};

struct Figure {
  PagePoint start;
  std::vector<PathSegment> segments;
  bool closed = false;
};

// How a path's outline is drawn.
struct Stroke {
  Colour colour;
  double width = 0;             // millimetres; 0: a cosmetic line, one pixel wide
  uint32_t join = 0;            // JOIN_ROUND, JOIN_BEVEL or JOIN_MITER
  uint32_t cap = 0;             // ENDCAP_ROUND, ENDCAP_SQUARE or ENDCAP_BUTT
  double miter_limit = 10;      // in line widths
  std::vector<double> dashes;   // millimetres, dash and gap alternating; empty: solid
};

// How a text stamp is merged onto the band.
enum class StampMerge { Blend = 1, Underlay = 2, Overlay = 3 };

struct Operation {
  OpKind kind = OpKind::Fill;
  int line = 0;                 // where the operation starts in the script
  std::string field;            // "operations[3]", for messages
  PageRect rect;
  std::vector<PageRect> clip;   // empty: the whole page
  uint32_t rop4 = 0;
  bool has_rop4 = false;
  Colour colour;                // fill
  // pattern: width x height palette indices, row by row from the top
  int pattern_width = 0, pattern_height = 0;
  std::vector<uint8_t> pattern;
  std::vector<Colour> palette;
  std::string file;             // image, blend: resolved against the script's folder
  bool at_size = false;         // image: placed at 1:1 from rect's top-left corner
  Colour from, to;              // gradient
  bool vertical = false;
  uint8_t alpha = 255;          // blend: constant alpha over the picture's own
  // path: figures; a stroke, a fill (a solid `colour` or the pattern above), or both
  std::vector<Figure> figures;
  bool has_stroke = false, has_fill = false, fill_pattern = false;
  Stroke stroke;
  bool winding = false;         // fill rule: winding, else alternate (even-odd)
  uint32_t mix = 0x0D0D;        // foreground code in the low byte, background in the high byte
  // text: `colour`, the string, its baseline origin and font
  std::u16string text;
  PagePoint at;
  std::u16string font = u"Arial";  // UTF-16 from the script to the font lookup
  double size_points = 10;
  int weight = 400;
  bool italic = false;
  double angle = 0;             // degrees, counter-clockwise
  bool has_background = false;  // an opaque box behind the text
  Colour background;
  // watermark: the text above (`text`, `font`, `size_points`, `weight`, `italic`, `angle`,
  // `colour`) centred on `at`, merged as `merge`, filled or outlined
  StampMerge merge = StampMerge::Blend;
  bool outline = false;
  // date line: the text above laid out in `rect` (band rows of the page), aligned by `align`,
  // on a box of `background` when has_background
  uint32_t align = 0;           // DrawTextW's alignment flags
  // bitmap watermark: `file` centred on `at` at `scale_percent` of its physical size, lightened
  // by `lighten` percent, merged as `merge`; `separate`: drawn on the marker plane instead
  int scale_percent = 100;
  int lighten = 0;
  bool separate = false;
};

// Where an operation stands in its script, for messages: "line 12: operations[3]".
std::string op_where(const Operation& op);

struct PageSettings {
  double width_mm = 210, height_mm = 297;
  int resolution = 300;
  int band_height = 128;        // 0: the whole page in one band
  BandFormat format = BandFormat::Rgb;
};

// What the driver puts into its record.
struct DriverFlags {
  bool pattern_split = true;
  bool lift_image_black = false;  // used on 24-bit bands only
  bool engine_halftone = false;
  int brightness = 0, contrast = 0;
  int graphics_resolution = 0;    // 0: the page resolution
  uint32_t stretch_mode = 4;      // HALFTONE
  uint32_t dither_screen = 0;     // blue noise
  uint32_t dither_matrix = 0;     // the module's default
  bool thin_line_mode = false;    // the module widens cosmetic lines
  int text_mode = 0;              // 0 engine, 1 embolden small text, 2 small white text at 600 dpi
  int text_size_limit = 0;        // points
  PagePoint page_offset;          // millimetres subtracted from watermark positions
};

struct PageScript {
  PageSettings page;
  DriverFlags flags;
  std::vector<Operation> operations;
};

struct ScriptError {
  int line = 0;        // 0 when the error has no place in the script
  std::string field;   // empty when it concerns the document as a whole
  std::string message;
  std::string text() const;
};

// Limits that keep a page renderable: sizes in pixels, resolutions, pattern sides.
constexpr int kMinResolution = 36, kMaxResolution = 4800;
constexpr double kMaxPageMillimetres = 5000;
constexpr int kMaxPatternSide = 64;
constexpr size_t kMaxOperations = 100000;
constexpr size_t kMaxPathPoints = 1000000;   // all figures of one path
constexpr size_t kMaxTextLength = 10000;     // UTF-16 units of one text operation
constexpr double kMaxPointSize = 2000;

// Reads a script. Files named by the script are resolved against `folder` (empty: as given).
// On failure returns nothing and fills `error`.
std::optional<PageScript> parse_page_script(std::string_view text, const std::string& folder,
                                            ScriptError& error);

}  // namespace riprender
