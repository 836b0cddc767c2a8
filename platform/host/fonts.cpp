/*
 * Copies a FontSpec into an engine font request and keeps the engine font it returns. Glyph
 * strings are built against that font's FONTOBJ. A Font whose engine object was not made tests
 * false, so any GlyphString made from it holds no string.
 */
#include "platform/host/host.h"

#include <algorithm>
#include <iterator>

namespace host {

Font::Font(const FontSpec& spec) {
  engine::FontRequest r;
  r.family = spec.family;
  r.em_pixels = spec.em_pixels;
  r.weight = spec.weight;
  r.italic = spec.italic;
  r.angle_degrees = spec.angle_degrees;
  r.device = spec.device;
  r.program = spec.program;
  r.face_index = spec.face_index;
  r.has_matrix = spec.has_matrix;
  // The matrix is copied even when has_matrix is false, so the request always carries all four
  // values.
  std::copy(std::begin(spec.matrix), std::end(spec.matrix), r.matrix);
  impl_.reset(engine::create_font(r));
}

FONTOBJ* Font::get() const { return impl_ ? &impl_->fo : nullptr; }
Font::operator bool() const { return impl_ != nullptr; }

GlyphString::GlyphString(const Font& font, std::u16string text, POINTL origin) {
  // With a missing font the string stays empty: get() is null and bounds() is all zero.
  if (font) impl_.reset(engine::create_string(font.get(), text, origin));
}

GlyphString GlyphString::from_glyphs(const Font& font, std::vector<HGLYPH> glyphs, std::vector<POINTL> origins) {
  GlyphString s;
  if (font) s.impl_.reset(engine::create_glyph_string(font.get(), std::move(glyphs), std::move(origins)));
  return s;
}

STROBJ* GlyphString::get() const { return impl_ ? &impl_->so : nullptr; }

RECTL GlyphString::bounds() const { return impl_ ? impl_->so.rclBkGround : RECTL{0, 0, 0, 0}; }

}  // namespace host
