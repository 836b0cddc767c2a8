// EngTextOut: glyphs, the opaque rectangle and the extra rectangles onto a surface.
//
// The glyphs and the extra rectangles (underlines, strike-outs) are first gathered into one
// 1-bit coverage mask over the area they cover on the surface; the mask then goes through the
// engine's bit-block transfer with the foreground brush, ROP4 0xAA00 | fg: the foreground's
// raster operation where the mask is set, the surface left alone elsewhere. So text reaches
// every format by the same path as any masked transfer, and ink that overlaps (an underline
// through a descender, kerned glyphs) is drawn once, which matters for mixes such as XOR.
//
// Decisions where the interface leaves room:
// - The opaque rectangle is painted first, with the opaque brush and PATCOPY whatever the mix;
//   the background code of the mix (its second byte) is not used: outside the glyphs the
//   surface is left as it is.
// - The foreground operation is the mix's low four bits as a binary raster operation code:
//   codes 1 to 15 give ROP3 ((c - 1) % 4) * 0x05 + ((c - 1) / 4) * 0x50, and 0 (16) gives 0xFF.
// - The extra rectangles are an array ended by a rectangle of four zeros; empty or inverted
//   ones draw nothing.
// - Device fonts (FO_TYPE_DEVICE) have no glyph bitmaps here: the call fails and draws nothing.
// - A font or string the engine did not make: the call fails and draws nothing; a string
//   record of the caller's own is read through its pgp and cGlyphs, its glyphs looked up by
//   handle in the font. A handle beyond the face's glyphs draws nothing; a glyph the face has
//   but cannot load fails the call.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/engine/font_object.h"
#include "platform/engine/rop.h"
#include "platform/engine/text_string.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

uint8_t foreground_rop3(MIX mix) {
  unsigned c = mix & 0x0F;
  return c == 0 ? 0xFF : uint8_t(((c - 1) % 4) * 0x05 + ((c - 1) / 4) * 0x50);
}

// A rectangle in 64-bit coordinates, so glyph offsets from positions near the ends of the
// 32-bit range cannot overflow.
struct Area {
  int64_t left, top, right, bottom;
  bool empty() const { return left >= right || top >= bottom; }
  void add(const Area& a) {
    if (a.empty()) return;
    if (empty()) {
      *this = a;
      return;
    }
    left = std::min(left, a.left), top = std::min(top, a.top);
    right = std::max(right, a.right), bottom = std::max(bottom, a.bottom);
  }
  Area cut(const Area& a) const {
    return Area{std::max(left, a.left), std::max(top, a.top), std::min(right, a.right), std::min(bottom, a.bottom)};
  }
};

Area area_of(const RECTL& r) { return Area{r.left, r.top, r.right, r.bottom}; }

struct PlacedGlyph {
  const GLYPHBITS* bits;
  int64_t x, y;  // the bitmap's top-left pixel on the surface
};

// ORs n bits of src, from bit src_bit, into dst from bit dst_bit; bit 0 is 0x80 of byte 0.
// Reads no byte of src beyond the last one holding a wanted bit.
void or_bits(uint8_t* dst, int64_t dst_bit, const uint8_t* src, int64_t src_bit, int64_t n) {
  // A glyph row not cut on the left starts on a byte: its whole bytes go over one at a time,
  // each split across two target bytes at the target's bit phase.
  if ((src_bit & 7) == 0 && n >= 8) {
    const uint8_t* s = src + (src_bit >> 3);
    uint8_t* d = dst + (dst_bit >> 3);
    int dof = int(dst_bit & 7);
    int64_t whole = n >> 3;
    if (dof == 0) {
      for (int64_t k = 0; k < whole; ++k) d[k] |= s[k];
    } else {
      for (int64_t k = 0; k < whole; ++k) {
        d[k] |= uint8_t(s[k] >> dof);
        d[k + 1] |= uint8_t(s[k] << (8 - dof));
      }
    }
    src_bit += whole * 8, dst_bit += whole * 8, n -= whole * 8;
  }
  while (n > 0) {
    int take = int(std::min<int64_t>(n, 8));
    const uint8_t* s = src + (src_bit >> 3);
    int so = int(src_bit & 7);
    unsigned window = unsigned(s[0]) << 8 | (so + take > 8 ? s[1] : 0u);
    auto bits = uint8_t(((window << so) >> 8) & (0xFF00u >> take));
    uint8_t* d = dst + (dst_bit >> 3);
    int dof = int(dst_bit & 7);
    d[0] |= uint8_t(bits >> dof);
    if (dof + take > 8) d[1] |= uint8_t(bits << (8 - dof));
    src_bit += take, dst_bit += take, n -= take;
  }
}

void set_bits(uint8_t* row, int64_t x0, int64_t x1) {
  for (int64_t x = x0; x < x1; ++x) row[x >> 3] |= uint8_t(0x80u >> (x & 7));
}

// Every glyph of the string with its bitmap and place; false when a glyph cannot be had.
bool place_glyphs(STROBJ* pstro, FontImpl& font, std::vector<PlacedGlyph>& out) {
  STROBJ_vEnumStart(pstro);
  bool more = true;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(pstro, &count, &gp);
    if (!gp) break;
    for (ULONG i = 0; i < count; ++i) {
      if (!has_glyph(font, gp[i].hg)) continue;  // a handle the face does not have draws nothing
      const Glyph* g = font_glyph(font, gp[i].hg);
      if (!g || !g->rendered) return false;
      const GLYPHBITS* gb = g->def.pgb;
      out.push_back({gb, int64_t(gp[i].ptl.x) + gb->ptlOrigin.x, int64_t(gp[i].ptl.y) + gb->ptlOrigin.y});
    }
  }
  return true;
}

std::vector<Area> extra_rectangles(const RECTL* extra) {
  std::vector<Area> out;
  for (const RECTL* r = extra; r && (r->left | r->top | r->right | r->bottom) != 0; ++r)
    if (!area_of(*r).empty()) out.push_back(area_of(*r));
  return out;
}

// The coverage of glyphs and extra rectangles within `area`, painted with the foreground.
BOOL paint_coverage(SURFOBJ* pso, CLIPOBJ* pco, const Area& area, const std::vector<PlacedGlyph>& glyphs,
                    const std::vector<Area>& extras, BRUSHOBJ* fore, POINTL* origin, uint8_t rop3) {
  LONG w = LONG(area.right - area.left), h = LONG(area.bottom - area.top);
  int64_t stride = aligned_stride(w, 1);
  std::vector<uint8_t> bits(size_t(stride * h), 0);
  for (const PlacedGlyph& g : glyphs) {
    const GLYPHBITS* gb = g.bits;
    Area box = Area{g.x, g.y, g.x + gb->sizlBitmap.cx, g.y + gb->sizlBitmap.cy}.cut(area);
    if (box.empty()) continue;
    int64_t gstride = (int64_t(gb->sizlBitmap.cx) + 7) / 8;
    for (int64_t y = box.top; y < box.bottom; ++y)
      or_bits(bits.data() + (y - area.top) * stride, box.left - area.left, gb->aj + (y - g.y) * gstride,
              box.left - g.x, box.right - box.left);
  }
  for (const Area& e : extras) {
    Area box = e.cut(area);
    if (box.empty()) continue;
    for (int64_t y = box.top; y < box.bottom; ++y)
      set_bits(bits.data() + (y - area.top) * stride, box.left - area.left, box.right - area.left);
  }
  SURFOBJ mask{};
  mask.sizlBitmap = SIZEL{w, h};
  mask.iBitmapFormat = BMF_1BPP;
  mask.iType = STYPE_BITMAP;
  mask.fjBitmap = BMF_TOPDOWN;
  mask.pvBits = mask.pvScan0 = bits.data();
  mask.lDelta = LONG(stride);
  mask.cjBits = ULONG(bits.size());
  RECTL target{LONG(area.left), LONG(area.top), LONG(area.right), LONG(area.bottom)};
  POINTL at{0, 0};
  return bit_blt(pso, nullptr, &mask, pco, nullptr, &target, nullptr, &at, fore, origin, ROP4(0xAA00 | rop3));
}

BOOL text_out(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
              BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  SurfaceView view;
  FontImpl* font = find_font(pfo);
  if (!view_surface(pso, view) || !pstro || !font || font->is_device()) return FALSE;
  uint8_t fg = foreground_rop3(mix);
  if (prclOpaque && !pboOpaque) return FALSE;
  if (rop3_uses_pattern(fg) && !pboFore) return FALSE;

  std::vector<PlacedGlyph> glyphs;
  if (!place_glyphs(pstro, *font, glyphs)) return FALSE;
  std::vector<Area> extras = extra_rectangles(prclExtra);

  BOOL ok = TRUE;
  Area surface{0, 0, view.width, view.height};
  if (prclOpaque) {
    // Cut to the surface first: the transfer takes offsets from the rectangle's corner, which
    // must stay small.
    Area o = area_of(*prclOpaque).cut(surface);
    RECTL r{LONG(o.left), LONG(o.top), LONG(o.right), LONG(o.bottom)};
    if (!o.empty()) ok = bit_blt(pso, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, pboOpaque, pptlOrg, 0xF0F0);
  }

  // Only the part of the ink that can show: inside the surface and the clip's bounds.
  Area ink{0, 0, 0, 0};
  for (const PlacedGlyph& g : glyphs) ink.add(Area{g.x, g.y, g.x + g.bits->sizlBitmap.cx, g.y + g.bits->sizlBitmap.cy});
  for (const Area& e : extras) ink.add(e);
  Area area = ink.cut(surface);
  if (pco && pco->iDComplexity != DC_TRIVIAL) area = area.cut(area_of(pco->rclBounds));
  if (area.empty() || fg == kRopDest) return ok;
  return paint_coverage(pso, pco, area, glyphs, extras, pboFore, pptlOrg, fg) && ok;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngTextOut")) {
    try {
      ok = text_out(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    } catch (const std::bad_alloc&) {
      ok = FALSE;  // the coverage mask or the glyph list did not fit
    }
  }
  // The call log keeps the mix where other calls keep their ROP4, and the opaque rectangle as
  // the target.
  if (platform::testing::call_log_active()) {
    platform::testing::EngineCall c = engine_call("EngTextOut", nullptr, nullptr, pco, nullptr, pboFore, mix, ok);
    if (pptlOrg) c.brush_origin = *pptlOrg;
    if (prclOpaque) c.target = *prclOpaque;
    platform::testing::record_call(c);
  }
  return ok;
}
