/*
 * Lays out a watermark or a date-line stamp by realising its font on a memory device context
 * through GDI, measuring the string's extent and text metrics there, and turning the result into a
 * text Operation whose origin is the baseline in millimetres. MeasuringDc owns the DC and the font
 * for the length of one lay_out_stamp call, and stamp_font builds the LOGFONTW it realises.
 * Watermarks are centred on op.at and turned by the escapement. Date lines are aligned in op.rect
 * by the DT_ flags and also return their cell box in pixels.
 */
#include "page_pdf_stamps.h"

#include <cmath>
#include <cstdint>

#include <win/wingdi.h>
#include <win/winuser.h>

#include "page_renderer.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A memory device context with a font selected, released with the object.
class MeasuringDc {
 public:
  // The font is selected only when both handles exist; otherwise previous_ stays null and ok()
  // reports failure.
  explicit MeasuringDc(const LOGFONTW& lf) : dc_(CreateCompatibleDC(nullptr)), font_(CreateFontIndirectW(&lf)) {
    if (dc_ && font_) previous_ = SelectObject(dc_, font_);
  }
  // The previous object goes back into the DC before the font is deleted, because the font must
  // not be deleted while it is still selected.
  ~MeasuringDc() {
    if (previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;

  bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
  // False if either call fails; the extent covers the whole string in device pixels.
  bool measure(const std::u16string& text, SIZE& extent, TEXTMETRICW& metrics) const {
    return GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &extent) &&
           GetTextMetricsW(dc_, &metrics);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_ = nullptr;
};

// A negative lfHeight asks GDI to match the character height (the em) and a positive one the cell
// height; escapement and orientation are in tenths of a degree.
LOGFONTW stamp_font(const Operation& op, LONG height, LONG escapement) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  lf.lfWeight = op.weight;
  lf.lfItalic = op.italic ? 1 : 0;
  // At most LF_FACESIZE - 1 units are copied, so the zeroed last element terminates the name and
  // longer names are cut.
  for (size_t i = 0; i < op.font.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = WCHAR(op.font[i]);
  return lf;
}

double to_mm(double pixels, int dpi) { return pixels * 25.4 / dpi; }

}  // namespace

bool lay_out_stamp(const Operation& op, const DriverFlags& flags, int dpi, StampLayout& out, std::string& error) {
  const LONG points = LONG(std::lround(op.size_points));
  const bool watermark = op.kind == OpKind::Watermark;
  // For example, an angle of 45.0 gives 450. Date lines are never turned.
  const LONG escapement = watermark ? LONG(std::lround(op.angle * 10)) : 0;
  // For example, 600 dpi and 12 points give 600 * 12 / 72 = 100 pixels, and 300 dpi and 10 points
  // truncate 3000 / 72 to 41. The int64_t keeps the product from overflowing.
  const LONG height = LONG(int64_t(dpi) * points / 72);
  MeasuringDc dc(stamp_font(op, watermark ? -height : height, escapement));
  SIZE extent{};
  TEXTMETRICW tm{};
  if (!dc.ok() || !dc.measure(op.text, extent, tm)) {
    error = op_where(op) + ".font: cannot make the font \"" + platform::text::utf16_to_utf8(op.font) + "\"";
    return false;
  }
  // The stamp becomes a plain text operation; a date line's background is carried by boxed and the
  // box fields instead.
  out.text = op;
  out.text.kind = OpKind::Text;
  out.text.has_background = false;
  out.text.angle = escapement / 10.0;
  // The em in device pixels: the character height, the cell less its internal leading.
  out.text.size_points = double(tm.tmHeight - tm.tmInternalLeading) * 72.0 / dpi;
  double x = 0, y = 0;  // the cell's top-left corner
  if (watermark) {
    const double a = escapement / 10.0 * kPi / 180, c = std::cos(a), s = std::sin(a);
    // Integer halves are taken before negation, so a cx of 801 gives -400.
    const double dx = -(extent.cx / 2), dy = -(extent.cy / 2);
    x = std::trunc(dx * c + dy * s) + std::lround(op.at.x * dpi / 25.4) - to_pixels(flags.page_offset.x, dpi);
    y = std::trunc(dy * c - dx * s) + std::lround(op.at.y * dpi / 25.4) - to_pixels(flags.page_offset.y, dpi);
    // The baseline lies the ascent below the cell's top, along the text's down vector.
    out.text.at = PagePoint{to_mm(x + tm.tmAscent * s, dpi), to_mm(y + tm.tmAscent * c, dpi)};
    // ceil(3 * dpi / 300), never below 1: 600 dpi gives 2099 / 300 = 6, and 100 dpi gives 1.
    out.pen_width = (3.0 * dpi + 299) / 300 >= 1 ? double((3 * dpi + 299) / 300) : 1.0;
    return true;
  }
  const long left = to_pixels(op.rect.left, dpi), top = to_pixels(op.rect.top, dpi);
  const long right = to_pixels(op.rect.right, dpi), bottom = to_pixels(op.rect.bottom, dpi);
  x = double(left);
  // Centring truncates: a 1000-pixel rectangle and a 401-pixel extent give an offset of 299.
  if (op.align & DT_CENTER) x += std::trunc((double(right - left) - extent.cx) / 2);
  else if (op.align & DT_RIGHT) x += double(right - left) - extent.cx;
  y = double(top);
  if (op.align & DT_VCENTER) y += std::trunc((double(bottom - top) - extent.cy) / 2);
  else if (op.align & DT_BOTTOM) y = double(bottom - extent.cy);
  // Date lines are unturned, so the baseline lies straight down by the ascent.
  out.text.at = PagePoint{to_mm(x, dpi), to_mm(y + tm.tmAscent, dpi)};
  out.boxed = op.has_background;
  // The box is the text's cells, not op.rect.
  out.box_left = long(x), out.box_top = long(y), out.box_right = long(x) + extent.cx, out.box_bottom = long(y) + extent.cy;
  return true;
}

}  // namespace riprender
