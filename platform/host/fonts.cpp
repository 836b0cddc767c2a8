#include "platform/host/host.h"

namespace host {

namespace {

// Wide family names (UTF-32 on this system) to the UTF-8 that fontconfig takes.
std::string utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    auto c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

Font::Font(const FontSpec& spec) {
  engine::FontRequest r;
  r.family = utf8(spec.family);
  r.em_pixels = spec.em_pixels;
  r.weight = spec.weight;
  r.italic = spec.italic;
  r.angle_degrees = spec.angle_degrees;
  r.device = spec.device;
  impl_.reset(engine::create_font(r));
}

FONTOBJ* Font::get() const { return impl_ ? &impl_->fo : nullptr; }
Font::operator bool() const { return impl_ != nullptr; }

GlyphString::GlyphString(const Font& font, std::u16string text, POINTL origin) {
  if (font) impl_.reset(engine::create_string(font.get(), text, origin));
}

STROBJ* GlyphString::get() const { return impl_ ? &impl_->so : nullptr; }

RECTL GlyphString::bounds() const { return impl_ ? impl_->so.rclBkGround : RECTL{0, 0, 0, 0}; }

}  // namespace host
