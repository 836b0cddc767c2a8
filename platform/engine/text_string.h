// The engine's glyph string behind the public STROBJ: a run of UTF-16 text laid out with one
// realised font from a baseline origin.
//
// Layout: glyph i sits at origin + round(p_i * (cos a, -sin a)), where p_i is the sum of the
// hinted advances of the glyphs before it (whole pixels for hinted glyphs) and a the font's
// escapement angle; rounding is half away from zero. The positions thus depend only on the
// origin by whole-pixel offsets, so a string laid out relative to any band lands on the same
// page pixels. Surrogate pairs are one glyph; a lone surrogate is the missing glyph.
//
// rclBkGround covers the string's cell (from the origin to the end of the last advance, the
// font's ascent above the baseline to its descent below, rotated with the text) and every glyph
// bitmap, so it holds all the ink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/font_object.h"

namespace engine {

struct StringImpl {
  STROBJ so{};
  std::vector<GLYPHPOS> glyphs;
  std::u16string text;  // behind pwszOrg
  bool enumerated = false;
};

// U+FFFF is a noncharacter that no face maps: looked up, it gives the missing glyph. A lone
// surrogate takes it rather than the replacement character, which a face may draw.
constexpr char32_t kNoCharacter = 0xFFFF;

// The characters of a text as glyphs are looked up: a surrogate pair is one, a lone surrogate
// kNoCharacter.
std::vector<char32_t> glyph_codes(std::u16string_view text);

// Null for a font the engine did not make or an allocation failure. An empty text gives an
// empty string whose background is the empty rectangle at the origin.
StringImpl* create_string(FONTOBJ* font, const std::u16string& text, POINTL origin);
// A string of glyph handles (the font's glyph indices), each at its own origin (device pixels):
// no text behind it (pwszOrg null), rclBkGround the union of the glyph bitmaps (the empty
// rectangle when there are none). A handle the face does not have is kept and draws nothing.
// Null for a font the engine did not make, lists of different lengths or an allocation failure.
StringImpl* create_glyph_string(FONTOBJ* font, std::vector<HGLYPH> glyphs, std::vector<POINTL> origins);
void delete_string(STROBJ* so);
StringImpl* find_string(const STROBJ* so);

}  // namespace engine
