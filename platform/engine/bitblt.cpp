// EngBitBlt and EngCopyBits.
//
// Every transfer is cut into visible rectangles (target surface, clip object) and then done row
// by row in the target's own packed format. For each row the operands are brought into row
// buffers that share the target's bit phase: the source translated into the target's format,
// the pattern tiled from the brush origin, the mask expanded to whole pixels. The ROP3 of each
// mask sense is then evaluated over the bytes of the row and merged into the target, keeping the
// bits of edge bytes that lie outside the row. A few common cases (plain copies, solid fills)
// go straight to the target in front of this general path.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/engine/formats.h"
#include "platform/engine/objects.h"
#include "platform/engine/rop.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

int64_t floor_mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Source pixel values to target pixel values.
struct Translator {
  enum Mode { Identity, Table, Object } mode = Identity;
  const ULONG* table = nullptr;
  ULONG entries = 0;
  const XlateImpl* impl = nullptr;
  uint32_t target_mask = 0xFFFFFFFF;

  static Translator make(const XLATEOBJ* xo, int target_bpp) {
    Translator t;
    t.target_mask = format_value_mask(target_bpp);
    if (!xo || (xo->flXlate & XO_TRIVIAL)) return t;
    if ((t.impl = find_xlate(xo))) {
      t.mode = Object;
    } else if ((xo->flXlate & XO_TABLE) && xo->pulXlate) {
      t.mode = Table;
      t.table = xo->pulXlate;
      t.entries = xo->cEntries;
    }
    return t;
  }
  uint32_t operator()(uint32_t v) const {
    switch (mode) {
      case Table: return (v < entries ? table[v] : 0) & target_mask;
      case Object: return impl->translate(v) & target_mask;
      default: return v & target_mask;
    }
  }
};

// A pattern or implicit mask tiled from the brush origin. Row k of `wide` is pattern row k
// repeated so that any span of up to `span` pixels can be read from any start pixel of the
// pattern without wrapping. Rows are built on first use.
struct Tiling {
  const uint8_t* rows = nullptr;
  int64_t stride = 0;
  LONG width = 0, height = 0;
  int bpp = 0;
  POINTL origin{0, 0};
  int64_t wide_stride = 0;
  std::vector<uint8_t> wide;
  std::vector<bool> built;

  void init(const uint8_t* r, int64_t s, LONG w, LONG h, int b, POINTL org, LONG span) {
    rows = r, stride = s, width = w, height = h, bpp = b, origin = org;
    int64_t pixels = int64_t(w) + span + 64;
    wide_stride = (pixels * b + 7) / 8 + 8;
    wide.assign(size_t(wide_stride * h), 0);
    built.assign(size_t(h), false);
  }
  const uint8_t* wide_row(int64_t k) {
    uint8_t* w = wide.data() + k * wide_stride;
    if (!built[size_t(k)]) {
      const uint8_t* src = rows + k * stride;
      int64_t pixels = (wide_stride - 8) * 8 / bpp;
      if (bpp >= 8) {
        int64_t bytes = int64_t(width) * (bpp / 8), total = pixels * (bpp / 8);
        std::memcpy(w, src, size_t(bytes));
        for (int64_t have = bytes; have < total; have *= 2)
          std::memcpy(w + have, w, size_t(std::min(have, total - have)));
      } else {
        for (int64_t x = 0; x < pixels; ++x) write_pixel(w, bpp, x, read_pixel(src, bpp, x % width));
      }
      built[size_t(k)] = true;
    }
    return w;
  }
  // Copies `n` pixels of the tiling at target position (x, y) to dst at bit dst_bit.
  void fetch(uint8_t* dst, int dst_bit, LONG x, LONG y, LONG n) {
    int64_t k = floor_mod(int64_t(y) - origin.y, height);
    int64_t px = floor_mod(int64_t(x) - origin.x, width);
    copy_bits(dst, dst_bit, wide_row(k), px * bpp, int64_t(n) * bpp);
  }
};

// One transfer, with every operand checked and prepared.
struct Blt {
  SurfaceView trg, src, mask;
  Rop4 rop{0};
  bool use_src = false, use_pat = false, use_mask = false, use_dst = false;
  Translator xlate;
  bool solid = false;
  uint32_t solid_value = 0;
  Tiling pattern;
  bool mask_tiled = false;
  Tiling mask_tiling;
  RECTL rect{};      // the target rectangle as given
  POINTL src_at{};   // source pixel read for rect's top-left pixel
  POINTL mask_at{};  // mask pixel for rect's top-left pixel
  std::vector<uint8_t> pattern_rows;  // brush pattern translated into the target format
};

struct RowBuffers {
  std::vector<uint8_t> s, p, m, bits, t, u;
  void reserve(size_t n) {
    for (auto* v : {&s, &p, &m, &bits, &t, &u})
      if (v->size() < n) v->resize(n);
  }
};

// Mask bits (n of them, starting at bit 0 of bits) as whole target pixels at phase dst_bit.
void expand_mask(uint8_t* dst, int dst_bit, const uint8_t* bits, LONG n, int bpp) {
  if (bpp == 1) {
    copy_bits(dst, dst_bit, bits, 0, n);
    return;
  }
  if (bpp == 8) {
    for (LONG i = 0; i < n; ++i) dst[i] = (bits[i >> 3] & (0x80 >> (i & 7))) ? 0xFF : 0x00;
    return;
  }
  if (bpp == 24) {
    for (LONG i = 0; i < n; ++i) {
      uint8_t v = (bits[i >> 3] & (0x80 >> (i & 7))) ? 0xFF : 0x00;
      dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = v;
    }
    return;
  }
  uint32_t ones = format_value_mask(bpp);
  int64_t first = dst_bit / bpp;
  for (LONG i = 0; i < n; ++i)
    write_pixel(dst, bpp, first + i, (bits[i >> 3] & (0x80 >> (i & 7))) ? ones : 0);
}

// Fills n bytes of a row buffer with the solid colour, for a row whose first byte starts a pixel.
void fill_solid(uint8_t* dst, size_t n, uint32_t value, int bpp) {
  switch (bpp) {
    case 1: std::memset(dst, (value & 1) ? 0xFF : 0x00, n); return;
    case 4: std::memset(dst, int((value & 0xF) * 0x11), n); return;
    case 8: std::memset(dst, int(value & 0xFF), n); return;
    default: break;
  }
  int bytes = bpp / 8;
  uint8_t px[4];
  for (int k = 0; k < bytes; ++k) px[k] = uint8_t(value >> (8 * k));
  size_t have = std::min<size_t>(size_t(bytes), n);
  std::memcpy(dst, px, have);
  for (; have < n; have *= 2) std::memcpy(dst + have, dst, std::min(have, n - have));
}

// Writes `n` bytes of row buffer t to the target row, keeping the bits before `phase` in the
// first byte and after bit `end_bit` in the last byte.
void merge_row(uint8_t* d, const uint8_t* t, size_t n, int phase, int64_t end_bit) {
  uint8_t first_keep = uint8_t(~(0xFFu >> phase));
  int tail = int(end_bit & 7);
  uint8_t last_keep = tail ? uint8_t(0xFFu >> tail) : 0;
  if (n == 1) {
    uint8_t keep = first_keep | last_keep;
    d[0] = uint8_t((d[0] & keep) | (t[0] & ~keep));
    return;
  }
  uint8_t d0 = d[0], dn = d[n - 1];
  std::memcpy(d, t, n);
  d[0] = uint8_t((d0 & first_keep) | (t[0] & ~first_keep));
  d[n - 1] = uint8_t((dn & last_keep) | (t[n - 1] & ~last_keep));
}

void fetch_source(const Blt& b, uint8_t* dst, int phase, LONG sx, LONG sy, LONG n) {
  const uint8_t* row = b.src.row(sy);
  int bpp = b.trg.bpp;
  if (b.src.bpp == bpp && b.xlate.mode == Translator::Identity) {
    copy_bits(dst, phase, row, int64_t(sx) * bpp, int64_t(n) * bpp);
    return;
  }
  int64_t first = phase / bpp;
  int sbpp = b.src.bpp;
  if (bpp == 8) {
    for (LONG i = 0; i < n; ++i) dst[i] = uint8_t(b.xlate(read_pixel(row, sbpp, sx + i)));
    return;
  }
  for (LONG i = 0; i < n; ++i) write_pixel(dst, bpp, first + i, b.xlate(read_pixel(row, sbpp, sx + i)));
}

// Does one visible rectangle through the general row pipeline.
void general_rectangle(Blt& b, const RECTL& r, RowBuffers& buf) {
  int bpp = b.trg.bpp;
  LONG n = r.right - r.left;
  int64_t bit0 = int64_t(r.left) * bpp;
  int phase = int(bit0 & 7);
  int64_t end_bit = phase + int64_t(n) * bpp;
  size_t bytes = size_t((end_bit + 7) >> 3);
  buf.reserve(bytes + 16);
  RopSpanFn fore = rop_span(b.rop.fore), back = rop_span(b.rop.back);
  if (b.use_pat && b.solid) fill_solid(buf.p.data(), bytes, b.solid_value, bpp);

  for (LONG y = r.top; y < r.bottom; ++y) {
    uint8_t* d = b.trg.row(y) + (bit0 >> 3);
    LONG dy = y - b.rect.top, dx = r.left - b.rect.left;
    if (b.use_src) fetch_source(b, buf.s.data(), phase, b.src_at.x + dx, b.src_at.y + dy, n);
    if (b.use_pat && !b.solid) b.pattern.fetch(buf.p.data(), phase, r.left, y, n);
    if (b.use_mask) {
      if (b.mask_tiled) {
        b.mask_tiling.fetch(buf.bits.data(), 0, r.left, y, n);
      } else {
        copy_bits(buf.bits.data(), 0, b.mask.row(b.mask_at.y + dy), int64_t(b.mask_at.x) + dx, n);
      }
      expand_mask(buf.m.data(), phase, buf.bits.data(), n, bpp);
    }
    fore(buf.t.data(), d, buf.s.data(), buf.p.data(), bytes);
    if (b.use_mask) {
      back(buf.u.data(), d, buf.s.data(), buf.p.data(), bytes);
      uint8_t *t = buf.t.data(), *u = buf.u.data(), *m = buf.m.data();
      for (size_t i = 0; i < bytes; ++i) t[i] = uint8_t((t[i] & m[i]) | (u[i] & ~m[i]));
    }
    merge_row(d, buf.t.data(), bytes, phase, end_bit);
  }
}

// Plain copies and solid fills, straight into the target.
bool fast_rectangle(Blt& b, const RECTL& r) {
  if (b.use_mask) return false;
  int bpp = b.trg.bpp;
  LONG n = r.right - r.left;
  int64_t bit0 = int64_t(r.left) * bpp;
  int phase = int(bit0 & 7);
  int64_t end_bit = phase + int64_t(n) * bpp;
  size_t bytes = size_t((end_bit + 7) >> 3);
  uint8_t rop = b.rop.fore;

  if (rop == kRopSource && b.src.bpp == bpp && b.xlate.mode == Translator::Identity) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      uint8_t* d = b.trg.row(y) + (bit0 >> 3);
      const uint8_t* s = b.src.row(b.src_at.y + y - b.rect.top);
      int64_t sbit = int64_t(b.src_at.x + r.left - b.rect.left) * bpp;
      if (phase == 0 && (end_bit & 7) == 0 && (sbit & 7) == 0) {
        std::memcpy(d, s + (sbit >> 3), bytes);
      } else {
        uint8_t d0 = d[0], dn = d[bytes - 1];
        copy_bits(d, phase, s, sbit, int64_t(n) * bpp);
        uint8_t first_keep = uint8_t(~(0xFFu >> phase));
        int tail = int(end_bit & 7);
        uint8_t last_keep = tail ? uint8_t(0xFFu >> tail) : 0;
        d[0] = uint8_t((d0 & first_keep) | (d[0] & ~first_keep));
        d[bytes - 1] = uint8_t((dn & last_keep) | (d[bytes - 1] & ~last_keep));
        if (bytes == 1) d[0] = uint8_t((d0 & (first_keep | last_keep)) | (d[0] & ~(first_keep | last_keep)));
      }
    }
    return true;
  }

  bool fill = (rop == kRopPattern && b.solid) || rop == 0x00 || rop == 0xFF;
  if (fill) {
    uint32_t value = rop == 0x00 ? 0 : rop == 0xFF ? format_value_mask(bpp) : b.solid_value;
    static thread_local std::vector<uint8_t> row;
    if (row.size() < bytes) row.resize(bytes);
    fill_solid(row.data(), bytes, value, bpp);
    for (LONG y = r.top; y < r.bottom; ++y) merge_row(b.trg.row(y) + (bit0 >> 3), row.data(), bytes, phase, end_bit);
    return true;
  }
  return false;
}

// Points come from the caller, so the sums are taken wide.
bool inside(const SurfaceView& v, int64_t x, int64_t y, LONG w, LONG h) {
  return x >= 0 && y >= 0 && x + w <= v.width && y + h <= v.height;
}

bool overlaps(const SurfaceView& a, const SurfaceView& b) {
  auto range = [](const SurfaceView& v) {
    const uint8_t* first = v.row(0);
    const uint8_t* last = v.row(v.height - 1);
    const uint8_t* lo = std::min(first, last);
    const uint8_t* hi = std::max(first, last) + (int64_t(v.width) * v.bpp + 7) / 8;
    return std::pair{lo, hi};
  };
  auto [alo, ahi] = range(a);
  auto [blo, bhi] = range(b);
  return alo < bhi && blo < ahi;
}

// A copy of the area (x, y, w, h) of a view, as a view of its own with that area at (0, 0).
SurfaceView snapshot(const SurfaceView& v, LONG x, LONG y, LONG w, LONG h) {
  SurfaceView out;
  out.width = w;
  out.height = h;
  out.bpp = v.bpp;
  out.format = v.format;
  out.delta = aligned_stride(w, v.bpp);
  auto rows = std::make_shared<std::vector<uint8_t>>(size_t(out.delta * h) + 8);
  for (LONG k = 0; k < h; ++k)
    copy_bits(rows->data() + k * out.delta, 0, v.row(y + k), int64_t(x) * v.bpp, int64_t(w) * v.bpp);
  out.scan0 = rows->data();
  out.storage = std::move(rows);
  return out;
}

// Prepares the brush: a solid colour, or the pattern translated into the target's format.
bool prepare_brush(Blt& b, BRUSHOBJ* pbo, POINTL origin, LONG span) {
  if (!pbo) return false;
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    b.solid = true;
    b.solid_value = pbo->iSolidColor & format_value_mask(b.trg.bpp);
    return true;
  }
  BrushImpl* brush = find_brush(pbo);
  SurfaceView pat;
  if (!brush || !view_surface(brush->pattern, pat)) return false;
  int bpp = b.trg.bpp;
  if (brush->cached_bpp != bpp) {
    Translator t = Translator::make(brush->pattern_xlate, bpp);
    brush->cached_stride = aligned_stride(pat.width, bpp);
    brush->cached_rows.assign(size_t(brush->cached_stride * pat.height), 0);
    for (LONG y = 0; y < pat.height; ++y)
      for (LONG x = 0; x < pat.width; ++x)
        write_pixel(brush->cached_rows.data() + y * brush->cached_stride, bpp, x,
                    t(read_pixel(pat.row(y), pat.bpp, x)));
    brush->cached_bpp = bpp;
  }
  b.pattern.init(brush->cached_rows.data(), brush->cached_stride, pat.width, pat.height, bpp,
                 origin, span);
  return true;
}

bool prepare_implicit_mask(Blt& b, BRUSHOBJ* pbo, POINTL origin, LONG span) {
  BrushImpl* brush = pbo ? find_brush(pbo) : nullptr;
  SurfaceView m;
  if (!brush || !view_surface(brush->mask, m) || m.bpp != 1) return false;
  b.mask = m;
  b.mask_tiled = true;
  b.mask_tiling.init(m.scan0, m.delta, m.width, m.height, 1, origin, span);
  // Bottom-up masks: walk rows through the view rather than the raw stride.
  if (m.delta < 0) {
    b.mask_tiling.rows = m.row(0);
  }
  return true;
}

void log_call(const char* fn, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
              RECTL* prcl, POINTL* pptlSrc, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4,
              BOOL result) {
  platform::testing::EngineCall c;
  c.function = fn;
  c.rop4 = rop4;
  c.has_source = src != nullptr;
  c.has_mask = mask != nullptr;
  c.has_brush = pbo != nullptr;
  c.has_clip = pco != nullptr;
  c.translation = pxlo != nullptr;
  if (pptlBrush) c.brush_origin = *pptlBrush;
  if (prcl) c.target = *prcl;
  if (pptlSrc) c.source = RECTL{pptlSrc->x, pptlSrc->y, pptlSrc->x, pptlSrc->y};
  c.result = result;
  platform::testing::record_call(c);
}

BOOL bit_blt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
             RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
             POINTL* pptlBrush, ROP4 rop4) {
  Blt b;
  if (!prclTrg || !view_surface(psoTrg, b.trg)) return FALSE;
  const RECTL& rc = *prclTrg;
  if (rc.left >= rc.right || rc.top >= rc.bottom) return FALSE;
  b.rect = rc;
  b.rop = Rop4(rop4);
  b.use_mask = b.rop.uses_mask();
  b.use_src = b.rop.uses_source();
  b.use_pat = b.rop.uses_pattern();
  b.use_dst = b.rop.uses_dest();

  std::vector<RECTL> pieces = visible_rectangles(rc, b.trg, pco);
  RECTL bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const RECTL& p : pieces)
    bounds = {std::min(bounds.left, p.left), std::min(bounds.top, p.top),
              std::max(bounds.right, p.right), std::max(bounds.bottom, p.bottom)};
  LONG span = pieces.empty() ? 0 : bounds.right - bounds.left;
  LONG bw = span, bh = pieces.empty() ? 0 : bounds.bottom - bounds.top;
  LONG ox = pieces.empty() ? 0 : bounds.left - rc.left, oy = pieces.empty() ? 0 : bounds.top - rc.top;

  if (b.use_src) {
    if (!pptlSrc || !view_surface(psoSrc, b.src)) return FALSE;
    b.src_at = *pptlSrc;
    if (!pieces.empty() && !inside(b.src, int64_t(b.src_at.x) + ox, int64_t(b.src_at.y) + oy, bw, bh)) return FALSE;
    b.xlate = Translator::make(pxlo, b.trg.bpp);
  }
  POINTL origin = pptlBrush ? *pptlBrush : POINTL{0, 0};
  if (b.use_pat && !prepare_brush(b, pbo, origin, span)) return FALSE;
  if (b.use_mask) {
    if (psoMask) {
      if (!view_surface(psoMask, b.mask) || b.mask.bpp != 1) return FALSE;
      b.mask_at = pptlMask ? *pptlMask : POINTL{0, 0};
      if (!pieces.empty() && !inside(b.mask, int64_t(b.mask_at.x) + ox, int64_t(b.mask_at.y) + oy, bw, bh)) return FALSE;
    } else if (!prepare_implicit_mask(b, pbo, origin, span)) {
      return FALSE;
    }
  }
  if (pieces.empty()) return TRUE;
  if (!b.use_mask && b.rop.fore == kRopDest) return TRUE;

  // A source or mask sharing memory with the target is read from a copy, so rectangles and
  // rows may be done in any order whatever the direction of the overlap.
  if (b.use_src && overlaps(b.src, b.trg)) {
    b.src = snapshot(b.src, b.src_at.x + ox, b.src_at.y + oy, bw, bh);
    b.src_at = {-ox, -oy};
  }
  if (b.use_mask && !b.mask_tiled && overlaps(b.mask, b.trg)) {
    b.mask = snapshot(b.mask, b.mask_at.x + ox, b.mask_at.y + oy, bw, bh);
    b.mask_at = {-ox, -oy};
  }

  static thread_local RowBuffers buffers;
  bool fast = fast_paths_enabled();
  for (const RECTL& piece : pieces)
    if (!fast || !fast_rectangle(b, piece)) general_rectangle(b, piece, buffers);
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ROP4 rop4) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngBitBlt"))
    ok = bit_blt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  if (platform::testing::call_log_active())
    log_call("EngBitBlt", psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pbo, pptlBrush, rop4, ok);
  return ok;
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclDest, POINTL* pptlSrc) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngCopyBits"))
    ok = bit_blt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
  if (platform::testing::call_log_active())
    log_call("EngCopyBits", psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, 0xCCCC, ok);
  return ok;
}
