#include "page_pdf.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <win/gdiplus.h>

#include "imaging_session.h"
#include "page_pdf_parts.h"
#include "page_pdf_stamps.h"
#include "page_renderer.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

namespace gp = Gdiplus;
namespace gpx = Gdiplus::DllExports;

// Whole numbers as they are, beside the decimal form of page_pdf_parts.h.
using riprender::pdf_number;
std::string pdf_number(long v) { return std::to_string(v); }

bool deflate(const std::vector<uint8_t>& bytes, std::string& out) {
  uLongf size = compressBound(uLong(bytes.size()));
  out.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), uLong(bytes.size()), 6) != Z_OK) return false;
  out.resize(size);
  return true;
}

// The file's objects, numbered from 1 in the order they are reserved.
class PdfObjects {
 public:
  int reserve() {
    bodies_.emplace_back();
    return int(bodies_.size());
  }
  int add(const std::string& dictionary) {
    int n = reserve();
    set(n, dictionary);
    return n;
  }
  // A stream object: `dictionary` is the inside of the dictionary, without /Length.
  int add_stream(const std::string& dictionary, const std::string& data) {
    int n = reserve();
    set_stream(n, dictionary, data);
    return n;
  }
  void set(int n, const std::string& body) { bodies_[size_t(n - 1)] = body; }
  void set_stream(int n, const std::string& dictionary, const std::string& data) {
    set(n, "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }

  // Header, objects, cross-reference table and trailer.
  std::string file(int root) const {
    // The comment's bytes above 127 mark the file as binary for programs that look.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t at : offsets) {
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
      out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> bodies_;
};

// A picture's pixels as PDF images take them: red, green, blue a pixel (or one grey sample),
// rows from the top, and its alpha when it has any below 255.
struct PictureData {
  long width = 0, height = 0;
  float dpi_x = 0, dpi_y = 0;  // as the file states them; 0 when it states none
  int channels = 3;
  std::vector<uint8_t> samples, alpha;
};

// Reads the picture as the renderer does: 24-bit for copies and stretches, 32-bit with alpha for
// blends.
bool read_picture(const std::string& path, bool with_alpha, PictureData& out) {
  gp::GpBitmap* image = nullptr;
  if (gpx::GdipCreateBitmapFromFile(platform::text::utf8_to_utf16(path).c_str(), &image) != gp::Ok) return false;
  std::unique_ptr<gp::GpBitmap, void (*)(gp::GpBitmap*)> guard(image, [](gp::GpBitmap* b) { gpx::GdipDisposeImage(b); });
  UINT w = 0, h = 0;
  gpx::GdipGetImageWidth(image, &w);
  gpx::GdipGetImageHeight(image, &h);
  gpx::GdipGetImageHorizontalResolution(image, &out.dpi_x);
  gpx::GdipGetImageVerticalResolution(image, &out.dpi_y);
  gp::BitmapData data{};
  if (gpx::GdipBitmapLockBits(image, nullptr, gp::ImageLockModeRead,
                              with_alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB, &data) != gp::Ok)
    return false;
  const size_t in_pixel = with_alpha ? 4 : 3;
  out.width = long(w), out.height = long(h);
  out.samples.resize(size_t(w) * h * 3);
  if (with_alpha) out.alpha.resize(size_t(w) * h);
  bool opaque = true;
  for (UINT y = 0; y < h; ++y) {
    const uint8_t* from = static_cast<const uint8_t*>(data.Scan0) + int64_t(y) * data.Stride;
    uint8_t* to = &out.samples[size_t(y) * w * 3];
    for (UINT x = 0; x < w; ++x, from += in_pixel, to += 3) {
      to[0] = from[2], to[1] = from[1], to[2] = from[0];  // blue, green, red in memory
      if (with_alpha) opaque &= (out.alpha[size_t(y) * w + x] = from[3]) == 255;
    }
  }
  gpx::GdipBitmapUnlockBits(image, &data);
  if (opaque) out.alpha.clear();
  return true;
}

// How an operation's raster operation is drawn: what it paints (its brush or picture, the
// operand, possibly inverted; black; white; nothing) and under which blend mode.
enum class Paint { Operand, Black, White, Nothing };
struct RopPlan {
  Paint paint = Paint::Operand;
  bool inverted = false;
  const char* blend = nullptr;  // null: Normal
};

// `operand` is the ROP3 of the operation's own input: 0xF0 for a brush, 0xCC for a picture.
// The ROP4's low byte decides, the operation drawn where a mask would say foreground.
RopPlan plan_rop(uint32_t rop4, uint8_t operand, RopMode mode) {
  const uint8_t rop = uint8_t(rop4 & 0xFF), page = 0xAA, o = operand, no = uint8_t(~operand);
  if (rop == o) return {};
  if (rop == no) return {Paint::Operand, true, nullptr};
  if (rop == 0x00) return {Paint::Black, false, nullptr};
  if (rop == 0xFF) return {Paint::White, false, nullptr};
  if (rop == page) return {Paint::Nothing, false, nullptr};
  struct Reading {
    uint8_t rop;
    RopPlan plan;
  };
  const Reading reading[] = {
      {uint8_t(o & page), {Paint::Operand, false, "Multiply"}},
      {uint8_t(no & page), {Paint::Operand, true, "Multiply"}},
      {uint8_t(o | page), {Paint::Operand, false, "Screen"}},
      {uint8_t(no | page), {Paint::Operand, true, "Screen"}},
      {uint8_t(o ^ page), {Paint::Operand, false, "Difference"}},
      {uint8_t(no ^ page), {Paint::Operand, true, "Difference"}},
      {uint8_t(~page), {Paint::White, false, "Difference"}},
  };
  for (const Reading& r : reading)
    if (r.rop == rop) return mode == RopMode::Opaque ? RopPlan{} : r.plan;
  return {};
}

// Grey as the renderer's grey and 1-bit bands take it.
uint8_t grey_of(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((30 * r + 59 * g + 11 * b) / 100); }

// Device pixels of the page: left, top inclusive; right, bottom exclusive.
struct PixelRect {
  long left = 0, top = 0, right = 0, bottom = 0;
  long width() const { return right - left; }
  long height() const { return bottom - top; }
  std::string re() const { return pdf_number(left) + " " + pdf_number(top) + " " + pdf_number(width()) + " " + pdf_number(height()) + " re"; }
};

// The page: its content stream and its resources, built operation by operation.
class PageWriter {
 public:
  PageWriter(PdfObjects& objects, const PageScript& script, const PdfOptions& options)
      : objects_(objects), script_(script), options_(options), dpi_(script.page.resolution),
        grey_(script.page.format != BandFormat::Rgb),
        width_(to_pixels(script.page.width_mm, dpi_)), height_(to_pixels(script.page.height_mm, dpi_)) {
    // Points a device pixel; user space becomes device pixels from the top-left corner.
    const double unit = 72.0 / dpi_;
    device_matrix_ = pdf_number(unit) + " 0 0 " + pdf_number(-unit) + " 0 " + pdf_number(height_ * unit);
    content_ = device_matrix_ + " cm\n";
  }

  long width() const { return width_; }
  long height() const { return height_; }

  bool add(const Operation& op, std::string& error) {
    const Writing& row = writing(op.kind);
    PixelRect r{to_pixels(op.rect.left, dpi_), to_pixels(op.rect.top, dpi_), to_pixels(op.rect.right, dpi_),
                to_pixels(op.rect.bottom, dpi_)};
    if (!(this->*row.place)(op, r, error)) return false;
    if (row.frame == Frame::Own) return (this->*row.write)(op, r, error);
    if (row.frame == Frame::Rect && (r.width() <= 0 || r.height() <= 0)) return true;  // nothing at this resolution
    content_ += "q\n";
    clip(op);
    if (!(this->*row.write)(op, r, error)) return false;
    content_ += "Q\n";
    return true;
  }

  // The page object, its content and its resources.
  int finish(int parent) {
    for (const auto& [key, object] : font_objects_) {
      std::string font = fonts_.font_dictionary(
          key, [&](const std::string& d) { return objects_.add(d); },
          [&](const std::string& d, const std::string& data) { return objects_.add_stream(d, data); });
      objects_.set(object, font.empty() ? "null" : font);
    }
    const int content = objects_.add_stream("", content_);
    std::string resources;
    for (const auto& [kind, entries] : resources_) {
      resources += " /" + kind + " <<";
      for (const auto& [name, object] : entries) resources += " /" + name + " " + std::to_string(object) + " 0 R";
      resources += " >>";
    }
    const double unit = 72.0 / dpi_;
    // The page is the renderer's page: the size rounded to whole device pixels.
    return objects_.add("<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
                        pdf_number(width_ * unit) + " " + pdf_number(height_ * unit) + "] /Resources <<" + resources +
                        " >> /Contents " + std::to_string(content) + " 0 R >>");
  }

 private:
  // A resource's name on the page, the object added once per `key`.
  template <typename Make>
  std::string resource(const std::string& kind, const std::string& prefix, const std::string& key, Make make) {
    auto [at, fresh] = names_.try_emplace(kind + "\n" + key);
    if (fresh) {
      at->second = prefix + std::to_string(++counts_[kind]);
      resources_[kind][at->second] = make();
    }
    return "/" + at->second;
  }

  const PictureData* picture(const std::string& file, bool with_alpha) {
    auto& slot = pictures_[{file, with_alpha}];
    if (!slot) {
      auto data = std::make_unique<PictureData>();
      if (!read_picture(file, with_alpha, *data)) return nullptr;
      slot = std::move(data);
    }
    return slot.get();
  }

  // The page's colour space: grey for the renderer's grey and 1-bit bands, which draw the
  // script's colours as their grey.
  const char* space() const { return grey_ ? "/DeviceGray" : "/DeviceRGB"; }

  // A colour's components in the page's space, inverted as the renderer inverts a band's value.
  std::string components(Colour c, bool invert = false) const {
    if (grey_) {
      const uint8_t v = grey_of(c.r, c.g, c.b);
      return pdf_number((invert ? 255 - v : v) / 255.0);
    }
    if (invert) c = Colour{uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
    return pdf_number(c.r / 255.0) + " " + pdf_number(c.g / 255.0) + " " + pdf_number(c.b / 255.0);
  }
  std::string fill_colour(Colour c, bool invert = false) const {
    return components(c, invert) + (grey_ ? " g\n" : " rg\n");
  }

  // An image object of `pic`'s pixels in the page's space; `inverted` reads every sample
  // inverted.
  int image_object(const PictureData& pic, bool inverted) {
    std::vector<uint8_t> grey;
    if (grey_ && pic.channels == 3) {
      grey.resize(pic.samples.size() / 3);
      for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = grey_of(pic.samples[3 * i], pic.samples[3 * i + 1], pic.samples[3 * i + 2]);
    }
    std::string data, dictionary = "/Type /XObject /Subtype /Image /Width " + pdf_number(pic.width) + " /Height " +
                                   pdf_number(pic.height) + " /ColorSpace " + space() +
                                   " /BitsPerComponent 8 /Filter /FlateDecode";
    if (inverted) dictionary += grey_ ? " /Decode [1 0]" : " /Decode [1 0 1 0 1 0]";
    if (!pic.alpha.empty()) {
      std::string mask;
      deflate(pic.alpha, mask);
      dictionary += " /SMask " +
                    std::to_string(objects_.add_stream("/Type /XObject /Subtype /Image /Width " + pdf_number(pic.width) +
                                                           " /Height " + pdf_number(pic.height) +
                                                           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                                       mask)) +
                    " 0 R";
    }
    deflate(grey_ && pic.channels == 3 ? grey : pic.samples, data);
    return objects_.add_stream(dictionary, data);
  }

  std::string picture_name(const Operation& op, const PictureData& pic, bool inverted) {
    return resource("XObject", "Im", op.file + (op.kind == OpKind::Blend ? "\nalpha" : "") + (inverted ? "\ninverted" : ""),
                    [&] { return image_object(pic, inverted); });
  }

  std::string graphics_state(const std::string& entries) {
    return resource("ExtGState", "GS", entries, [&] { return objects_.add("<< /Type /ExtGState " + entries + " >>"); });
  }

  // The union of the operation's clip rectangles (all of one orientation, so the non-zero rule
  // keeps every part) becomes the clip path.
  void clip(const Operation& op) {
    if (op.clip.empty()) return;
    for (const PageRect& c : op.clip) {
      PixelRect r{to_pixels(c.left, dpi_), to_pixels(c.top, dpi_), to_pixels(c.right, dpi_), to_pixels(c.bottom, dpi_)};
      if (r.width() > 0 && r.height() > 0) content_ += r.re() + "\n";
      else content_ += "0 0 0 0 re\n";  // keeps the path non-empty: an empty clip draws nothing
    }
    content_ += "W n\n";
  }

  // The plan's blend mode, and paints of black and white; true when the operand is to be drawn.
  bool begin(const RopPlan& plan, const PixelRect& r) {
    if (plan.blend) content_ += graphics_state(std::string("/BM /") + plan.blend) + " gs\n";
    switch (plan.paint) {
      case Paint::Nothing: return false;
      case Paint::Black:
      case Paint::White:
        content_ += fill_colour(plan.paint == Paint::Black ? Colour{} : Colour{255, 255, 255}) + r.re() + " f\n";
        return false;
      case Paint::Operand: return true;
    }
    return false;
  }

  bool fill(const Operation& op, const PixelRect& r, std::string&) {
    const RopPlan plan = plan_rop(op.has_rop4 ? op.rop4 : 0xF0F0, 0xF0, options_.rops);
    if (!begin(plan, r)) return true;
    content_ += fill_colour(op.colour, plan.inverted) + r.re() + " f\n";
    return true;
  }

  // A tiling pattern of one cell: the pattern's pixels, each `k` device pixels square, as an
  // image; the cells run from the page's top-left corner, as the raster module's tiles do.
  bool pattern(const Operation& op, const PixelRect& r, std::string&) {
    const RopPlan plan = plan_rop(op.has_rop4 ? op.rop4 : 0xF0F0, 0xF0, options_.rops);
    if (!begin(plan, r)) return true;
    content_ += "/Pattern cs " + pattern_name(op, plan.inverted) + " scn\n" + r.re() + " f\n";
    return true;
  }

  std::string pattern_name(const Operation& op, bool inverted) {
    const int graphics = script_.flags.graphics_resolution ? script_.flags.graphics_resolution : dpi_;
    const long k = std::max(1, graphics / 150);
    const long w = op.pattern_width * k, h = op.pattern_height * k;
    PictureData cell;
    cell.width = w, cell.height = h, cell.channels = grey_ ? 1 : 3;
    cell.samples.resize(size_t(w) * size_t(h) * size_t(cell.channels));
    const uint8_t invert = inverted ? 255 : 0;
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x) {
        const uint8_t index = op.pattern[size_t(y / k) * size_t(op.pattern_width) + size_t(x / k)];
        const Colour c = index < op.palette.size() ? op.palette[index] : Colour{};  // past the palette: black
        uint8_t* to = &cell.samples[(size_t(y) * size_t(w) + size_t(x)) * size_t(cell.channels)];
        if (grey_) to[0] = grey_of(c.r, c.g, c.b) ^ invert;
        else to[0] = c.r ^ invert, to[1] = c.g ^ invert, to[2] = c.b ^ invert;
      }
    const std::string key = op.field + (inverted ? "\ninverted" : "");
    return resource("Pattern", "P", key, [&] {
      const int cell_image = image_object(cell, false);
      return objects_.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + pdf_number(w) + " " +
                                     pdf_number(h) + "] /XStep " + pdf_number(w) + " /YStep " + pdf_number(h) + " /Matrix [" + device_matrix_ +
                                     "] /Resources << /XObject << /Cell " + std::to_string(cell_image) + " 0 R >> >>",
                                 "q " + pdf_number(w) + " 0 0 " + pdf_number(-h) + " 0 " + pdf_number(h) + " cm /Cell Do Q");
    });
  }

  // Figures filled (a colour or the pattern), stroked or both under the mix's raster operation
  // (page_pdf_parts.h).
  bool path(const Operation& op, const PixelRect&, std::string&) {
    const uint8_t rop3 = mix_rop3(op.mix);
    const RopPlan plan = plan_rop(uint32_t(rop3) << 8 | rop3, 0xF0, options_.rops);
    if (plan.paint == Paint::Nothing || (!op.has_fill && !op.has_stroke)) return true;
    if (plan.blend) content_ += graphics_state(std::string("/BM /") + plan.blend) + " gs\n";
    const bool plain = plan.paint == Paint::Operand;
    const Colour shade = plan.paint == Paint::White ? Colour{255, 255, 255} : Colour{};
    if (op.has_fill) {
      if (plain && op.fill_pattern) content_ += "/Pattern cs " + pattern_name(op, plan.inverted) + " scn\n";
      else content_ += fill_colour(plain ? op.colour : shade, plan.inverted);
    }
    if (op.has_stroke) {
      const Colour c = plain ? op.stroke.colour : shade;
      content_ += components(c, plan.inverted) + (grey_ ? " G\n" : " RG\n") +
                  pdf_stroke_state(op, script_.flags, dpi_);
    }
    const char* paint = op.has_fill && op.has_stroke ? (op.winding ? "B" : "B*") : op.has_fill ? (op.winding ? "f" : "f*") : "S";
    content_ += pdf_path_figures(op, dpi_) + paint + "\n";
    return true;
  }

  // The string over its opaque box, as the renderer lays it out (page_pdf_parts.h).
  bool text(const Operation& op, const PixelRect&, std::string& error) {
    LaidText laid;
    if (!fonts_.lay_out(op, dpi_, laid, error)) return false;
    if (op.has_background && laid.box_right > laid.box_left && laid.box_bottom > laid.box_top)
      content_ += fill_colour(op.background) +
                  PixelRect{laid.box_left, laid.box_top, laid.box_right, laid.box_bottom}.re() + " f\n";
    if (laid.empty) return true;
    content_ += fill_colour(op.colour) + PdfFonts::content(laid, font_resource(laid));
    return true;
  }

  // The page's resource name of the laid-out text's font; its object is reserved the first time.
  std::string font_resource(const LaidText& laid) {
    const auto found = font_objects_.try_emplace(laid.font_key, 0);
    if (found.second) found.first->second = objects_.reserve();
    const int object = found.first->second;
    return resource("Font", "F", laid.font_key, [object] { return object; });
  }

  // A stamp as text at the module's place. A watermark is merged as the module merges it: a
  // blend is the colour at 129/256 opacity (the pixel moves 129/256 of the way to it), an underlay
  // darkens (exact on white paper, where the module's underlay shows), an overlay paints.
  bool stamp(const Operation& op, const PixelRect&, std::string& error) {
    StampLayout layout;
    if (!lay_out_stamp(op, script_.flags, dpi_, layout, error)) return false;
    LaidText laid;
    if (!fonts_.lay_out(layout.text, dpi_, laid, error)) return false;
    content_ += "q\n";
    if (layout.boxed && layout.box_right > layout.box_left && layout.box_bottom > layout.box_top)
      content_ += fill_colour(op.background) +
                  PixelRect{layout.box_left, layout.box_top, layout.box_right, layout.box_bottom}.re() + " f\n";
    if (op.kind == OpKind::Watermark) {
      if (op.merge == StampMerge::Blend) content_ += graphics_state("/ca 0.503906 /CA 0.503906") + " gs\n";
      else if (op.merge == StampMerge::Underlay) content_ += graphics_state("/BM /Darken") + " gs\n";
      if (op.outline) {
        const std::string c = components(op.colour);
        content_ += c + (grey_ ? " G\n" : " RG\n") + pdf_number(layout.pen_width) + " w 1 j 1 Tr\n";
      }
    }
    if (!laid.empty) content_ += fill_colour(op.colour) + PdfFonts::content(laid, font_resource(laid));
    content_ += "Q\n";
    return true;
  }

  // A bitmap watermark at the module's size and place: the picture's own resolution (72 dots
  // per inch when it states none) and the scale give its size, centred on the position less
  // the page offset. Overlay draws it with its transparency, a blend at 129/256 opacity, an
  // underlay darkening (exact on white paper). A separate one belongs to the marker plane and is
  // not on the page; lightening is not drawn.
  bool bitmap_watermark(const Operation& op, const PixelRect&, std::string& error) {
    if (op.separate) return true;
    const PictureData* pic = picture(op.file, true);
    if (!pic) {
      error = op_where(op) + ".file: " + op.file + ": cannot read the picture";
      return false;
    }
    auto length = [&](long n, float dpi) {
      const long ppm = long(double(dpi) / 0.0254 + 0.5);
      const double eff = ppm != 0 ? double(ppm) / 1000 * 25.4 : 72.0;
      return long(std::trunc(double(n) / eff * dpi_ * (double(op.scale_percent) / 100)));
    };
    const long w = length(pic->width, pic->dpi_x), h = length(pic->height, pic->dpi_y);
    if (w <= 0 || h <= 0) return true;
    const long cx = std::lround(op.at.x * dpi_ / 25.4) - to_pixels(script_.flags.page_offset.x, dpi_);
    const long cy = std::lround(op.at.y * dpi_ / 25.4) - to_pixels(script_.flags.page_offset.y, dpi_);
    const PixelRect r{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    content_ += "q\n";
    if (op.merge == StampMerge::Blend) content_ += graphics_state("/ca 0.503906 /CA 0.503906") + " gs\n";
    else if (op.merge == StampMerge::Underlay) content_ += graphics_state("/BM /Darken") + " gs\n";
    Operation as_blend = op;
    as_blend.kind = OpKind::Blend;
    draw_picture(picture_name(as_blend, *pic, false), r);
    content_ += "Q\n";
    return true;
  }

  // The picture over the rectangle, its first row at the top.
  void draw_picture(const std::string& name, const PixelRect& r) {
    content_ += pdf_number(r.width()) + " 0 0 " + pdf_number(-r.height()) + " " + pdf_number(r.left) + " " + pdf_number(r.bottom) + " cm " + name + " Do\n";
  }

  bool image(const Operation& op, const PixelRect& r, std::string&) {
    const RopPlan plan = plan_rop(op.has_rop4 ? op.rop4 : 0xCCCC, 0xCC, options_.rops);
    if (!begin(plan, r)) return true;
    const PictureData& pic = *picture(op.file, false);
    draw_picture(picture_name(op, pic, plan.inverted), r);
    return true;
  }

  bool gradient(const Operation& op, const PixelRect& r, std::string&) {
    const std::string coords = op.vertical ? pdf_number(r.left) + " " + pdf_number(r.top + 0.5) + " " + pdf_number(r.left) + " " + pdf_number(r.bottom + 0.5)
                                           : pdf_number(r.left + 0.5) + " " + pdf_number(r.top) + " " + pdf_number(r.right + 0.5) + " " + pdf_number(r.top);
    const std::string name = resource("Shading", "Sh", op.field, [&] {
      return objects_.add("<< /ShadingType 2 /ColorSpace " + std::string(space()) + " /Coords [" + coords +
                          "] /Function << /FunctionType 2 /Domain [0 1] /C0 [" + components(op.from) + "] /C1 [" +
                          components(op.to) + "] /N 1 >> /Extend [true true] >>");
    });
    content_ += r.re() + " W n\n" + name + " sh\n";
    return true;
  }

  bool blend(const Operation& op, const PixelRect& r, std::string&) {
    const PictureData& pic = *picture(op.file, true);
    if (op.alpha != 255) {
      const std::string a = pdf_number(op.alpha / 255.0);
      content_ += graphics_state("/ca " + a + " /CA " + a) + " gs\n";
    }
    draw_picture(picture_name(op, pic, false), r);
    return true;
  }

  // How a kind goes into the content: `Rect` kinds are drawn in their rectangle and left out
  // when it has no pixels; `Drawn` kinds (paths, text) have a rectangle that is not their
  // extent; both get a graphics state of their own with the operation's clip. `Own` kinds (the
  // stamps) are placed by the module's rules and write their own.
  enum class Frame { Rect, Drawn, Own };
  using Place = bool (PageWriter::*)(const Operation&, PixelRect&, std::string&);
  using Write = bool (PageWriter::*)(const Operation&, const PixelRect&, std::string&);
  struct Writing {
    OpKind kind;
    Frame frame;
    Place place;  // the rectangle in device pixels adjusted, and what the drawing reads made
    Write write;
  };

  // One row per kind.
  static const Writing& writing(OpKind kind) {
    static constexpr Writing kWritings[] = {
        {OpKind::Fill, Frame::Rect, &PageWriter::place_rect, &PageWriter::fill},
        {OpKind::Pattern, Frame::Rect, &PageWriter::place_rect, &PageWriter::pattern},
        {OpKind::Image, Frame::Rect, &PageWriter::place_image, &PageWriter::image},
        {OpKind::Gradient, Frame::Rect, &PageWriter::place_rect, &PageWriter::gradient},
        {OpKind::Blend, Frame::Rect, &PageWriter::place_blend, &PageWriter::blend},
        {OpKind::Path, Frame::Drawn, &PageWriter::place_rect, &PageWriter::path},
        {OpKind::Text, Frame::Drawn, &PageWriter::place_rect, &PageWriter::text},
        {OpKind::Watermark, Frame::Own, &PageWriter::place_rect, &PageWriter::stamp},
        {OpKind::BitmapWatermark, Frame::Own, &PageWriter::place_rect, &PageWriter::bitmap_watermark},
        {OpKind::DateLine, Frame::Own, &PageWriter::place_rect, &PageWriter::stamp},
    };
    static_assert(rows_in_step(kWritings));
    return kWritings[size_t(kind)];
  }

  // Kinds drawn in the script's rectangle as it is.
  bool place_rect(const Operation&, PixelRect&, std::string&) { return true; }

  // Pictures: read once for each file and use; a picture placed by its corner alone takes its
  // own size.
  bool place_picture(const Operation& op, PixelRect& r, bool with_alpha, std::string& error) {
    const PictureData* pic = picture(op.file, with_alpha);
    if (!pic) {
      error = op_where(op) + ".file: " + op.file + ": cannot read the picture";
      return false;
    }
    if (op.at_size) r.right = r.left + pic->width, r.bottom = r.top + pic->height;
    return true;
  }
  bool place_image(const Operation& op, PixelRect& r, std::string& error) { return place_picture(op, r, false, error); }
  bool place_blend(const Operation& op, PixelRect& r, std::string& error) { return place_picture(op, r, true, error); }

  PdfObjects& objects_;
  const PageScript& script_;
  const PdfOptions& options_;
  const int dpi_;
  const bool grey_;
  const long width_, height_;
  std::string device_matrix_;
  std::string content_;
  std::map<std::string, std::map<std::string, int>> resources_;  // kind -> name -> object
  std::map<std::string, std::string> names_;                     // kind and key -> name
  std::map<std::string, int> counts_;
  std::map<std::pair<std::string, bool>, std::unique_ptr<PictureData>> pictures_;
  PdfFonts fonts_;
  std::map<std::string, int> font_objects_;  // font file -> its reserved font object
};

}  // namespace

bool write_page_pdf(const PageScript& script, const PdfOptions& options, std::string& pdf, std::string& error) {
  ImagingSession imaging;
  if (!imaging.ok()) {
    error = "cannot start the image library";
    return false;
  }
  PdfObjects objects;
  const int catalog = objects.reserve(), pages = objects.reserve();
  PageWriter page(objects, script, options);
  if (page.width() < 1 || page.height() < 1) {
    error = "page: the page has no pixels at this resolution";
    return false;
  }
  for (const Operation& op : script.operations)
    if (!page.add(op, error)) return false;
  const int page_object = page.finish(pages);
  objects.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  objects.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page_object) + " 0 R] /Count 1 >>");
  pdf = objects.file(catalog);
  return true;
}

}  // namespace riprender
