// Fonts as the text and path calls use them: the selected font realised by the engine, with
// the cell metrics the graphics layer reports, and the advance of a run of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/objects.h"

namespace engine {
struct FontImpl;
}

namespace gdi {

// Realises the font on first use; false when the engine cannot (a size beyond its range, no
// font configuration). Call with the table lock held.
bool realise(Font& f);

// The font selected into the state, realised; null (last error set) when it cannot be.
Font* selected_font(const DcState& s);

// The glyphs of the text's characters (a surrogate pair is one character).
std::vector<HGLYPH> text_glyphs(Font& f, const std::u16string& text);
// The hinted advance of a glyph, 26.6 pixels, from the font's cache; a glyph that cannot be
// loaded is replaced by the missing glyph (0). -1 when neither loads.
int64_t advance_of(Font& f, HGLYPH& hg);

// The sum of the hinted advances of the text in the realised font, 26.6 pixels along the
// baseline; -1 when a glyph cannot be loaded.
int64_t text_advance(Font& f, const std::u16string& text);

// The line gap the face's own line spacing adds beyond its cell, whole pixels.
LONG external_leading(const Font& f);

// Whole pixels, rounded half up.
inline LONG whole_pixels(int64_t v26) { return LONG((v26 + 32) >> 6); }

}  // namespace gdi
