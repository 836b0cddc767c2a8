/*
 * Keeps the engine objects behind XLATEOBJ, BRUSHOBJ and CLIPOBJ in three registries keyed by the
 * address of the public record they embed. create_* fills the public fields and registers the
 * object, find_* looks it up, and delete_* removes it. The exported callbacks at the end look a
 * record up first and fall back on its public fields when it is not registered. Clip enumeration
 * keeps state in ClipImpl: CLIPOBJ_cEnumStart copies, sorts and rewinds, and each later
 * CLIPOBJ_bEnum hands out the next chunk.
 */
#include "platform/engine/objects.h"

#include <algorithm>
#include <new>

#include "platform/engine/registry.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

// Function-local statics, built on first use.
Registry<XLATEOBJ, XlateImpl>& xlates() {
  static Registry<XLATEOBJ, XlateImpl> r;
  return r;
}
Registry<BRUSHOBJ, BrushImpl>& brushes() {
  static Registry<BRUSHOBJ, BrushImpl> r;
  return r;
}
Registry<CLIPOBJ, ClipImpl>& clips() {
  static Registry<CLIPOBJ, ClipImpl> r;
  return r;
}

// One counter numbers both translations and clips, so no two objects made here share an iUniq.
ULONG next_uniq = 1;

// A bit-field component scaled to 8 bits, rounding to nearest.
ULONG field_to_8(ULONG value, ULONG mask) {
  // A zero mask would divide by zero below. For example, value 16 under mask 0x7C00 has shift 10
  // and max 31, giving (16 * 255 + 15) / 31 = 132.
  if (mask == 0) return 0;
  int shift = __builtin_ctz(mask);
  ULONG max = mask >> shift;
  ULONG c = (value & mask) >> shift;
  return ULONG((uint64_t(c) * 255 + max / 2) / max);
}

}  // namespace

// ---- Translation ----------------------------------------------------------------------------

ULONG XlateImpl::colour_of(ULONG value) const {
  switch (source.type) {
    // Indices past the end of the palette read as black.
    case PAL_INDEXED: return value < source.colours.size() ? source.colours[value] : 0;
    case PAL_BITFIELDS:
      return field_to_8(value, source.masks[0]) | field_to_8(value, source.masks[1]) << 8 |
             field_to_8(value, source.masks[2]) << 16;
    // Swaps the outer bytes: 0x112233 becomes 0x332211.
    case PAL_BGR: return (value >> 16 & 0xFF) | (value & 0xFF00) | (value & 0xFF) << 16;
    // PAL_RGB, and any other type, already has red in the low byte.
    default: return value & 0xFFFFFF;
  }
}

ULONG XlateImpl::encode(ULONG colour) const {
  switch (target) {
    case TargetKind::Mono: return grey_of(colour) >= 128 ? 1 : 0;
    case TargetKind::Grey: return grey_of(colour);
    case TargetKind::Rgb: return colour & 0xFFFFFF;
    case TargetKind::Palette: break;
  }
  // Nearest palette entry by squared RGB distance. The strict < keeps the lowest index among ties,
  // and an empty palette yields 0.
  ULONG best = 0;
  int64_t best_distance = INT64_MAX;
  for (size_t i = 0; i < target_palette.size(); ++i) {
    int64_t d = 0;
    for (int k = 0; k < 3; ++k) {
      int64_t a = (colour >> (8 * k)) & 0xFF, b = (target_palette[i] >> (8 * k)) & 0xFF;
      d += (a - b) * (a - b);
    }
    if (d < best_distance) {
      best_distance = d;
      best = ULONG(i);
    }
  }
  return best;
}

XlateImpl* create_xlate(const SourcePalette& source, TargetKind target,
                        std::vector<ULONG> target_palette) {
  auto* x = new (std::nothrow) XlateImpl;
  if (!x) return nullptr;
  x->source = source;
  x->target = target;
  x->target_palette = std::move(target_palette);
  // The value is written to the public record, so it is visible to drivers.
  x->xo.iUniq = next_uniq++;
  x->xo.iSrcType = USHORT(source.type);
  x->xo.iDstType = USHORT(target == TargetKind::Palette ? PAL_INDEXED : PAL_RGB);
  if (target == TargetKind::Mono) x->xo.flXlate |= XO_TO_MONO;
  if (source.type == PAL_INDEXED) {
    // Never marked trivial: a palette shorter than the source's range maps the values past its
    // end to 0, which an identity would not.
    x->table.resize(source.colours.size());
    // Each source colour is encoded once here; translate then reads only the table.
    for (size_t i = 0; i < x->table.size(); ++i) x->table[i] = x->encode(source.colours[i]);
    x->xo.flXlate |= XO_TABLE;
    x->xo.cEntries = ULONG(x->table.size());
    x->xo.pulXlate = x->table.data();
  }
  return xlates().add(&x->xo, x);
}

void delete_xlate(XLATEOBJ* xo) { xlates().remove(xo); }
const XlateImpl* find_xlate(const XLATEOBJ* xo) { return xlates().find(xo); }

// ---- Brushes --------------------------------------------------------------------------------

BrushImpl* create_solid_brush(ULONG pixel, ULONG colour) {
  auto* b = new (std::nothrow) BrushImpl;
  if (!b) return nullptr;
  b->bo.iSolidColor = pixel;
  b->colour = colour;
  return brushes().add(&b->bo, b);
}

BrushImpl* create_pattern_brush(SURFOBJ* pattern, XLATEOBJ* pattern_xlate, SURFOBJ* mask,
                                SURFOBJ* target, RealiseBrushFn realise, void* context) {
  if (!pattern) return nullptr;
  auto* b = new (std::nothrow) BrushImpl;
  if (!b) return nullptr;
  // 0xFFFFFFFF in iSolidColor tells the driver the brush is not solid, so it has to use the
  // realised pattern.
  b->bo.iSolidColor = 0xFFFFFFFF;
  b->colour = 0xFFFFFFFF;
  b->pattern = pattern;
  b->pattern_xlate = pattern_xlate;
  b->mask = mask;
  b->target = target;
  b->realise = realise;
  b->realise_context = context;
  return brushes().add(&b->bo, b);
}

void delete_brush(BRUSHOBJ* bo) { brushes().remove(bo); }
BrushImpl* find_brush(const BRUSHOBJ* bo) { return brushes().find(bo); }

// ---- Clipping -------------------------------------------------------------------------------

std::vector<RECTL> disjoint_rectangles(const std::vector<RECTL>& rects) {
  std::vector<LONG> ys;
  for (const RECTL& r : rects) {
    // Empty or inverted rectangles add no edges and no spans.
    if (r.left >= r.right || r.top >= r.bottom) continue;
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  // The distinct top and bottom edges cut the plane into bands. No rectangle edge falls inside a
  // band, so any rectangle that meets a band covers all of it.
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<RECTL> out;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG top = ys[i], bottom = ys[i + 1];
    std::vector<std::pair<LONG, LONG>> spans;
    for (const RECTL& r : rects)
      if (r.left < r.right && r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    for (size_t k = 0; k < spans.size();) {
      LONG left = spans[k].first, right = spans[k].second;
      // Spans that overlap or just touch are merged; (0,5), (3,8), (8,10) become (0,10). Equal
      // spans in adjacent bands stay separate rectangles.
      for (++k; k < spans.size() && spans[k].first <= right; ++k) right = std::max(right, spans[k].second);
      out.push_back({left, top, right, bottom});
    }
  }
  return out;
}

ClipImpl* create_clip(BYTE complexity, const std::vector<RECTL>& rects) {
  auto* c = new (std::nothrow) ClipImpl;
  if (!c) return nullptr;
  c->co.iUniq = next_uniq++;
  c->co.iDComplexity = complexity;
  c->co.iMode = TC_RECTANGLES;
  // A DC_RECT clip given no rectangle keeps rects empty and falls to the zero bounds below.
  if (complexity == DC_RECT && !rects.empty()) {
    c->rects = {rects.front()};
    c->co.iFComplexity = FC_RECT;
  } else if (complexity == DC_COMPLEX) {
    c->rects = disjoint_rectangles(rects);
    c->co.iFComplexity = FC_COMPLEX;
  }
  if (!c->rects.empty()) {
    RECTL b = c->rects.front();
    for (const RECTL& r : c->rects) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    c->co.rclBounds = b;
  } else if (complexity != DC_TRIVIAL) {
    c->co.rclBounds = {0, 0, 0, 0};  // clips everything away
  } else {
    // A trivial clip passes everything, so its bounds span the whole coordinate range.
    c->co.rclBounds = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  }
  return clips().add(&c->co, c);
}

void delete_clip(CLIPOBJ* co) { clips().remove(co); }
const ClipImpl* find_clip(const CLIPOBJ* co) { return clips().find(co); }

}  // namespace engine

using namespace engine;

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  // With no translation, or a trivial one, the value passes unchanged.
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  if (const XlateImpl* x = find_xlate(pxlo)) return x->translate(iColor);
  // A foreign record is still usable through its own table; values past the table map to 0.
  if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate)
    return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
  return iColor;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  const XlateImpl* x = find_xlate(pxlo);
  if (!x) return 0;
  const SourcePalette& s = x->source;
  if (iPal == XO_SRCPALETTE && s.type == PAL_INDEXED) {
    // A null buffer asks for the count only.
    if (!pPal) return ULONG(s.colours.size());
    ULONG n = std::min<ULONG>(cPal, ULONG(s.colours.size()));
    std::copy_n(s.colours.begin(), n, pPal);
    return n;
  }
  if (iPal == XO_SRCBITFIELDS && s.type != PAL_INDEXED) {
    // RGB and BGR sources report their byte order as the equivalent masks.
    ULONG masks[3] = {s.masks[0], s.masks[1], s.masks[2]};
    if (s.type == PAL_RGB) masks[0] = 0xFF, masks[1] = 0xFF00, masks[2] = 0xFF0000;
    if (s.type == PAL_BGR) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (!pPal) return 3;
    // A buffer too small for all three masks gets nothing.
    if (cPal < 3) return 0;
    std::copy_n(masks, 3, pPal);
    return 3;
  }
  if (iPal == XO_DESTPALETTE && x->target == TargetKind::Palette) {
    if (!pPal) return ULONG(x->target_palette.size());
    ULONG n = std::min<ULONG>(cPal, ULONG(x->target_palette.size()));
    std::copy_n(x->target_palette.begin(), n, pPal);
    return n;
  }
  return 0;
}

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushImpl* b = find_brush(pbo);
  // Test fault injection can force this allocation to fail.
  if (!b || cj == 0 || platform::testing::fault_armed("BRUSHOBJ_pvAllocRbrush")) return nullptr;
  // Any earlier realisation memory is freed. The new block is zero-filled, and may be null if the
  // allocation fails.
  b->rbrush.reset(new (std::nothrow) uint8_t[cj]());
  return b->rbrush.get();
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  if (pbo->pvRbrush) return pbo->pvRbrush;
  BrushImpl* b = find_brush(pbo);
  if (!b || !b->realise || b->realise_asked) return nullptr;
  // The driver is asked once; a brush it could not realise stays unrealised.
  b->realise_asked = true;
  // Realisation counts only when the callback returns TRUE and has also allocated memory;
  // otherwise any allocation is dropped.
  if (b->realise(pbo, b->target, b->pattern, b->mask, b->pattern_xlate, b->realise_context) &&
      b->rbrush)
    pbo->pvRbrush = b->rbrush.get();
  else
    b->rbrush.reset();
  return pbo->pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  if (!pbo) return 0xFFFFFFFF;
  if (BrushImpl* b = find_brush(pbo)) return b->colour;
  // An unregistered brush reports its public solid colour.
  return pbo->iSolidColor;
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection,
                         ULONG cLimit) {
  auto* c = const_cast<ClipImpl*>(find_clip(pco));
  // 0xFFFFFFFF is the answer for an unknown clip or a mode other than rectangles.
  if (!c || iType != CT_RECTANGLES) return 0xFFFFFFFF;
  c->enumeration = c->rects;
  if (pco->iDComplexity == DC_RECT) c->enumeration = {pco->rclBounds};
  // A clip that lets nothing through has no rectangle to hand out.
  if (pco->iDComplexity == DC_RECT && (pco->rclBounds.left >= pco->rclBounds.right || pco->rclBounds.top >= pco->rclBounds.bottom))
    c->enumeration.clear();
  bool leftwards = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
  bool upwards = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
  // Sorted by top, then by left; each direction flag reverses its key. CD_LEFTUP, for example,
  // hands out the lowest rows first, right to left.
  std::sort(c->enumeration.begin(), c->enumeration.end(), [&](const RECTL& a, const RECTL& b) {
    if (a.top != b.top) return upwards ? a.top > b.top : a.top < b.top;
    return leftwards ? a.left > b.left : a.left < b.left;
  });
  c->next = 0;
  ULONG n = ULONG(c->enumeration.size());
  // When the count exceeds a nonzero limit it is reported as 0xFFFFFFFF, but the enumeration is
  // still ready to read.
  return (cLimit != 0 && n > cLimit) ? 0xFFFFFFFF : n;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  auto* c = const_cast<ClipImpl*>(find_clip(pco));
  if (!c || !pul || cj < sizeof(ULONG)) return FALSE;
  auto* e = reinterpret_cast<ENUMRECTS*>(pul);
  // room counts only whole rectangles after the count field; a buffer with space for two and a
  // half RECTLs takes two.
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t n = std::min(room, c->enumeration.size() - c->next);
  for (size_t i = 0; i < n; ++i) e->arcl[i] = c->enumeration[c->next + i];
  e->c = ULONG(n);
  c->next += n;
  // TRUE while rectangles remain. The last chunk returns FALSE, even when it carries rectangles.
  return c->next < c->enumeration.size();
}
