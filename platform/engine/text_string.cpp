// STROBJ and its enumeration.
#include "platform/engine/text_string.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/engine/registry.h"
#include "platform/text/unicode.h"

namespace engine {

std::vector<char32_t> glyph_codes(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(platform::text::next_code_point(text, i, kNoCharacter));
  return out;
}

namespace {

Registry<STROBJ, StringImpl>& registry() {
  static Registry<STROBJ, StringImpl> r;
  return r;
}

constexpr int64_t kLongMin = std::numeric_limits<LONG>::min(), kLongMax = std::numeric_limits<LONG>::max();

LONG clamp_long(int64_t v) { return LONG(std::clamp(v, kLongMin, kLongMax)); }

// Rounds half away from zero, within the 64-bit range.
int64_t round_wide(double v) {
  if (!(v > -9e18)) return -int64_t(9e18);
  if (!(v < 9e18)) return int64_t(9e18);
  return std::llround(v);
}

// A box in 64-bit device coordinates, grown by points and rectangles.
struct Box {
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
  void add(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    left = std::min(left, x0), top = std::min(top, y0);
    right = std::max(right, x1), bottom = std::max(bottom, y1);
  }
  bool empty() const { return left >= right || top >= bottom; }
};

// Hands the glyph's bitmap to its position and adds the bitmap's pixels to the ink box; a glyph
// without a bitmap adds nothing.
void attach_bitmap(GLYPHPOS& gp, const Glyph* g, Box& ink) {
  if (!g || !g->rendered) return;
  gp.pgdf = const_cast<GLYPHDEF*>(&g->def);
  const GLYPHBITS* gb = g->def.pgb;
  int64_t gx = int64_t(gp.ptl.x) + gb->ptlOrigin.x, gy = int64_t(gp.ptl.y) + gb->ptlOrigin.y;
  ink.add(gx, gy, gx + gb->sizlBitmap.cx, gy + gb->sizlBitmap.cy);
}

}  // namespace

StringImpl* create_string(FONTOBJ* fo, const std::u16string& text, POINTL origin) {
  FontImpl* font = find_font(fo);
  if (!font) return nullptr;
  auto s = std::unique_ptr<StringImpl>(new (std::nothrow) StringImpl);
  if (!s) return nullptr;
  s->text = text;
  std::vector<char32_t> codes = glyph_codes(text);
  s->glyphs.reserve(codes.size());

  Box ink;
  double c = font->cos_a, sn = font->sin_a;
  int64_t pen = 0;  // 26.6 pixels along the baseline
  for (char32_t code : codes) {
    HGLYPH hg = glyph_index(*font, code);
    const Glyph* g = font_glyph(*font, hg);
    if (!g && hg != 0) g = font_glyph(*font, hg = 0);
    double along = pen / 64.0;
    int64_t x = origin.x + round_wide(along * c), y = origin.y + round_wide(-along * sn);
    GLYPHPOS gp{};
    gp.hg = hg;
    gp.ptl = POINTL{clamp_long(x), clamp_long(y)};
    attach_bitmap(gp, g, ink);
    s->glyphs.push_back(gp);
    if (g) pen += g->advance;
  }

  // The cell: the rectangle (0, -ascent) to (advance, descent) in baseline space, rotated.
  if (!codes.empty()) {
    double end = pen / 64.0, up = font->ascent, down = font->descent;
    double corners[4][2] = {{0, -up}, {end, -up}, {0, down}, {end, down}};
    for (auto& k : corners) {
      // Baseline space (u along the text, v down from the baseline) to device.
      double dx = k[0] * c + k[1] * sn, dy = -k[0] * sn + k[1] * c;
      int64_t x0 = origin.x + int64_t(std::floor(std::clamp(dx, -9e18, 9e18)));
      int64_t y0 = origin.y + int64_t(std::floor(std::clamp(dy, -9e18, 9e18)));
      int64_t x1 = origin.x + int64_t(std::ceil(std::clamp(dx, -9e18, 9e18)));
      int64_t y1 = origin.y + int64_t(std::ceil(std::clamp(dy, -9e18, 9e18)));
      ink.add(x0, y0, x1, y1);
    }
  }

  STROBJ& so = s->so;
  so.cGlyphs = ULONG(s->glyphs.size());
  so.pgp = s->glyphs.empty() ? nullptr : s->glyphs.data();
  so.pwszOrg = s->text.data();
  so.ulCharInc = 0;
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  if (sn == 0) so.flAccel |= SO_HORIZONTAL | (c < 0 ? SO_REVERSED : 0);
  else if (c == 0) so.flAccel |= SO_VERTICAL | (sn > 0 ? SO_REVERSED : 0);
  so.rclBkGround = ink.empty() ? RECTL{origin.x, origin.y, origin.x, origin.y}
                               : RECTL{clamp_long(ink.left), clamp_long(ink.top), clamp_long(ink.right),
                                       clamp_long(ink.bottom)};

  StringImpl* impl = s.release();
  return registry().add(&impl->so, impl);
}

StringImpl* create_glyph_string(FONTOBJ* fo, std::vector<HGLYPH> glyphs, std::vector<POINTL> origins) {
  FontImpl* font = find_font(fo);
  if (!font || glyphs.size() != origins.size()) return nullptr;
  auto s = std::unique_ptr<StringImpl>(new (std::nothrow) StringImpl);
  if (!s) return nullptr;
  s->glyphs.reserve(glyphs.size());
  Box ink;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    GLYPHPOS gp{};
    gp.hg = glyphs[i];
    gp.ptl = origins[i];
    const Glyph* g = font_glyph(*font, gp.hg);
    attach_bitmap(gp, g, ink);
    s->glyphs.push_back(gp);
  }
  STROBJ& so = s->so;
  so.cGlyphs = ULONG(s->glyphs.size());
  so.pgp = s->glyphs.empty() ? nullptr : s->glyphs.data();
  so.pwszOrg = nullptr;
  so.ulCharInc = 0;
  so.flAccel = 0;  // placed by the caller
  so.rclBkGround = ink.empty() ? RECTL{0, 0, 0, 0}
                               : RECTL{clamp_long(ink.left), clamp_long(ink.top), clamp_long(ink.right),
                                       clamp_long(ink.bottom)};
  StringImpl* impl = s.release();
  return registry().add(&impl->so, impl);
}

void delete_string(STROBJ* so) { registry().remove(so); }

StringImpl* find_string(const STROBJ* so) {
  return registry().find(so);
}

}  // namespace engine

using namespace engine;

VOID STROBJ_vEnumStart(STROBJ* pstro) {
  if (StringImpl* s = find_string(pstro)) s->enumerated = false;
}

// The engine hands out the whole string in one batch: the first call gives every glyph (and
// FALSE, nothing more to come); a later call before the next STROBJ_vEnumStart gives none. A
// string record the engine did not make is enumerated from its own pgp and cGlyphs.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  if (!pstro || !pc || !ppgpos) return FALSE;
  StringImpl* s = find_string(pstro);
  if (s && s->enumerated) return FALSE;
  if (s) s->enumerated = true;
  if (!pstro->pgp) return FALSE;
  *pc = pstro->cGlyphs;
  *ppgpos = pstro->pgp;
  return FALSE;
}
