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

// Whole-pixel masks of 8 mask bits for 8 and 24-bit targets, built once.
struct MaskTables {
  uint64_t bytes8[256];
  uint8_t bytes24[256][24];
  MaskTables() {
    for (int v = 0; v < 256; ++v) {
      uint64_t w = 0;
      for (int k = 0; k < 8; ++k) {
        uint8_t on = (v & (0x80 >> k)) ? 0xFF : 0x00;
        w |= uint64_t(on) << (8 * k);
        bytes24[v][3 * k] = bytes24[v][3 * k + 1] = bytes24[v][3 * k + 2] = on;
      }
      bytes8[v] = w;
    }
  }
};
const MaskTables& mask_tables() {
  static const MaskTables tables;
  return tables;
}

// Mask bits (n of them, starting at bit 0 of bits) as whole target pixels at phase dst_bit.
void expand_mask(uint8_t* dst, int dst_bit, const uint8_t* bits, LONG n, int bpp) {
  if (bpp == 1) {
    copy_bits(dst, dst_bit, bits, 0, n);
    return;
  }
  const MaskTables& t = mask_tables();
  if (bpp == 8 || bpp == 24) {
    LONG groups = (n + 7) / 8;  // the row buffers have room for a whole last group
    int step = bpp;             // bytes per 8 pixels
    for (LONG g = 0; g < groups; ++g) {
      if (bpp == 8) std::memcpy(dst + 8 * g, &t.bytes8[bits[g]], 8);
      else std::memcpy(dst + size_t(step) * g, t.bytes24[bits[g]], 24);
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

// The bits of the first and last byte of a row span that lie outside it.
struct Edges {
  uint8_t first_keep, last_keep;
  Edges(int phase, int64_t end_bit, size_t n) {
    first_keep = uint8_t(~(0xFFu >> phase));
    int tail = int(end_bit & 7);
    last_keep = tail ? uint8_t(0xFFu >> tail) : 0;
    if (n == 1) first_keep = last_keep = uint8_t(first_keep | last_keep);
  }
  bool none() const { return first_keep == 0 && last_keep == 0; }
};

// Writes `n` bytes of row buffer t to the target row, keeping the bits outside the span.
void merge_row(uint8_t* d, const uint8_t* t, size_t n, const Edges& e) {
  uint8_t d0 = d[0], dn = d[n - 1];
  if (d != t) std::memcpy(d, t, n);
  d[0] = uint8_t((d0 & e.first_keep) | (t[0] & ~e.first_keep));
  d[n - 1] = uint8_t((dn & e.last_keep) | (t[n - 1] & ~e.last_keep));
}

// d = where m: t, elsewhere d; edge bits outside the span are kept.
void merge_masked(uint8_t* d, const uint8_t* t, const uint8_t* m, size_t n, const Edges& e) {
  uint8_t d0 = d[0], dn = d[n - 1];
  select_bytes(d, t, d, m, n);
  d[0] = uint8_t((d0 & e.first_keep) | (d[0] & ~e.first_keep));
  d[n - 1] = uint8_t((dn & e.last_keep) | (d[n - 1] & ~e.last_keep));
}

template <int Bytes, int Red>
void grey_row(uint8_t* dst, const uint8_t* s, LONG n) {
  for (LONG i = 0; i < n; ++i, s += Bytes)
    dst[i] = uint8_t((30u * s[Red] + 59u * s[1] + 11u * s[2 - Red]) / 100u);
}

template <int Bytes, int Red>
void rgb_row(uint8_t* dst, const uint8_t* s, LONG n) {
  for (LONG i = 0; i < n; ++i, s += Bytes, dst += 3) {
    dst[0] = s[Red];
    dst[1] = s[1];
    dst[2] = s[2 - Red];
  }
}

// Translated source rows for the common pairs, a pixel at a time through the translator else.
// Sources of 24 and 32 bits whose colours are bytes in RGB or BGR order are read directly.
bool fetch_source_direct_colour(const Blt& b, uint8_t* dst, const uint8_t* row, LONG sx, LONG n) {
  const XlateImpl* x = b.xlate.impl;
  if (b.xlate.mode != Translator::Object || !x->table.empty()) return false;
  if (x->source.type != PAL_RGB && x->source.type != PAL_BGR) return false;
  int sbytes = b.src.bpp / 8, bpp = b.trg.bpp;
  if (sbytes != 3 && sbytes != 4) return false;
  const uint8_t* s = row + int64_t(sx) * sbytes;
  bool rgb = x->source.type == PAL_RGB;
  if (x->target == TargetKind::Grey && bpp == 8) {
    if (sbytes == 3) rgb ? grey_row<3, 0>(dst, s, n) : grey_row<3, 2>(dst, s, n);
    else rgb ? grey_row<4, 0>(dst, s, n) : grey_row<4, 2>(dst, s, n);
    return true;
  }
  if (x->target == TargetKind::Rgb && bpp == 24) {
    if (sbytes == 3) rgb ? rgb_row<3, 0>(dst, s, n) : rgb_row<3, 2>(dst, s, n);
    else rgb ? rgb_row<4, 0>(dst, s, n) : rgb_row<4, 2>(dst, s, n);
    return true;
  }
  return false;
}

// The source span in the target's format. Returns a pointer to it: straight into the source
// row when it already is in the target's format at the target's bit phase, else into buf.
const uint8_t* fetch_source(const Blt& b, uint8_t* buf, int phase, LONG sx, LONG sy, LONG n) {
  const uint8_t* row = b.src.row(sy);
  int bpp = b.trg.bpp;
  if (b.src.bpp == bpp && b.xlate.mode == Translator::Identity) {
    int64_t sbit = int64_t(sx) * bpp;
    if ((sbit & 7) == phase) return row + (sbit >> 3);
    copy_bits(buf, phase, row, sbit, int64_t(n) * bpp);
    return buf;
  }
  if (fetch_source_direct_colour(b, buf, row, sx, n)) return buf;
  int sbpp = b.src.bpp;
  if (b.xlate.mode == Translator::Table && sbpp == 8 && bpp == 8) {
    for (LONG i = 0; i < n; ++i) buf[i] = uint8_t(b.xlate(row[sx + i]));
    return buf;
  }
  int64_t first = phase / bpp;
  for (LONG i = 0; i < n; ++i) write_pixel(buf, bpp, first + i, b.xlate(read_pixel(row, sbpp, sx + i)));
  return buf;
}

// The mask span as whole target pixels at the target's phase; straight from a 1-bit mask row
// when the target is 1-bit and the phases agree.
const uint8_t* fetch_mask(Blt& b, RowBuffers& buf, int phase, LONG x, LONG y, LONG n) {
  LONG dx = x - b.rect.left, dy = y - b.rect.top;
  int bpp = b.trg.bpp;
  // 1-bit targets take the mask bits as they are, at the target's phase.
  uint8_t* bits = bpp == 1 ? buf.m.data() : buf.bits.data();
  int bits_phase = bpp == 1 ? phase : 0;
  if (b.mask_tiled) {
    b.mask_tiling.fetch(bits, bits_phase, x, y, n);
  } else {
    const uint8_t* row = b.mask.row(b.mask_at.y + dy);
    int64_t mbit = int64_t(b.mask_at.x) + dx;
    if (bpp == 1 && (mbit & 7) == phase) return row + (mbit >> 3);
    copy_bits(bits, bits_phase, row, mbit, n);
  }
  if (bpp == 1) return buf.m.data();
  expand_mask(buf.m.data(), phase, buf.bits.data(), n, bpp);
  return buf.m.data();
}

// Does one visible rectangle through the general row pipeline.
void general_rectangle(Blt& b, const RECTL& r, RowBuffers& buf) {
  int bpp = b.trg.bpp;
  LONG n = r.right - r.left;
  int64_t bit0 = int64_t(r.left) * bpp;
  int phase = int(bit0 & 7);
  int64_t end_bit = phase + int64_t(n) * bpp;
  size_t bytes = size_t((end_bit + 7) >> 3);
  buf.reserve(bytes + 32);
  Edges edges(phase, end_bit, bytes);
  RopSpanFn fore = rop_span(b.rop.fore), back = rop_span(b.rop.back);
  if (b.use_pat && b.solid) fill_solid(buf.p.data(), bytes, b.solid_value, bpp);
  // A mask sense whose operation leaves the target alone needs no pass of its own.
  bool back_keeps = b.use_mask && b.rop.back == kRopDest;
  bool fore_keeps = b.use_mask && b.rop.fore == kRopDest;

  for (LONG y = r.top; y < r.bottom; ++y) {
    uint8_t* d = b.trg.row(y) + (bit0 >> 3);
    const uint8_t* s = buf.s.data();
    if (b.use_src)
      s = fetch_source(b, buf.s.data(), phase, b.src_at.x + (r.left - b.rect.left), b.src_at.y + (y - b.rect.top), n);
    if (b.use_pat && !b.solid) b.pattern.fetch(buf.p.data(), phase, r.left, y, n);
    const uint8_t* p = buf.p.data();
    if (!b.use_mask) {
      if (edges.none()) {
        fore(d, d, s, p, bytes);  // in place: every byte of the span is the target's
      } else {
        fore(buf.t.data(), d, s, p, bytes);
        merge_row(d, buf.t.data(), bytes, edges);
      }
      continue;
    }
    const uint8_t* m = fetch_mask(b, buf, phase, r.left, y, n);
    if (back_keeps) {
      // Copies of the source or pattern through the mask need no pass of their own either.
      const uint8_t* t = b.rop.fore == kRopSource ? s : b.rop.fore == kRopPattern ? p : buf.t.data();
      if (t == buf.t.data()) fore(buf.t.data(), d, s, p, bytes);
      merge_masked(d, t, m, bytes, edges);
    } else if (fore_keeps) {
      // Where the mask is set the target stays: select the back result where it is clear.
      back(buf.t.data(), d, s, p, bytes);
      select_bytes(buf.t.data(), d, buf.t.data(), m, bytes);
      merge_row(d, buf.t.data(), bytes, edges);
    } else {
      fore(buf.t.data(), d, s, p, bytes);
      back(buf.u.data(), d, s, p, bytes);
      uint8_t *t = buf.t.data(), *u = buf.u.data();
      uint8_t* out = edges.none() ? d : t;  // straight into the target when no edge bits stay
      select_bytes(out, t, u, m, bytes);
      if (out == t) merge_row(d, t, bytes, edges);
    }
  }
}

// Plain copies and solid fills, straight into the target.
bool fast_rectangle(Blt& b, const RECTL& r) {
  if (b.use_mask) return false;
  int bpp = b.trg.bpp;
  LONG n = r.right - r.left, rows = r.bottom - r.top;
  int64_t bit0 = int64_t(r.left) * bpp;
  int phase = int(bit0 & 7);
  int64_t end_bit = phase + int64_t(n) * bpp;
  size_t bytes = size_t((end_bit + 7) >> 3);
  Edges edges(phase, end_bit, bytes);
  uint8_t rop = b.rop.fore;

  if (rop == kRopSource && b.src.bpp == bpp && b.xlate.mode == Translator::Identity) {
    LONG sy0 = b.src_at.y + r.top - b.rect.top;
    int64_t sbit = int64_t(b.src_at.x + r.left - b.rect.left) * bpp;
    bool aligned = edges.none() && (sbit & 7) == 0;
    // Rows that follow one another in both surfaces are one block.
    if (aligned && b.trg.delta == b.src.delta && (b.trg.delta == int64_t(bytes) || b.trg.delta == -int64_t(bytes))) {
      LONG first = b.trg.delta > 0 ? 0 : rows - 1;
      std::memcpy(b.trg.row(r.top + first) + (bit0 >> 3), b.src.row(sy0 + first) + (sbit >> 3), bytes * size_t(rows));
      return true;
    }
    for (LONG k = 0; k < rows; ++k) {
      uint8_t* d = b.trg.row(r.top + k) + (bit0 >> 3);
      const uint8_t* s = b.src.row(sy0 + k);
      if (aligned) {
        std::memcpy(d, s + (sbit >> 3), bytes);
      } else {
        uint8_t d0 = d[0], dn = d[bytes - 1];
        copy_bits(d, phase, s, sbit, int64_t(n) * bpp);
        d[0] = uint8_t((d0 & edges.first_keep) | (d[0] & ~edges.first_keep));
        d[bytes - 1] = uint8_t((dn & edges.last_keep) | (d[bytes - 1] & ~edges.last_keep));
      }
    }
    return true;
  }

  // 1-bit masks combined under any operation of source and destination alone (the module's
  // widening of thin lines ORs small masks into each other many times a band): the source is
  // brought to the target's bit phase row by row and combined a byte at a time by the four
  // minterms of the ROP, with no row buffers or per-row dispatch.
  if (bpp == 1 && b.use_src && !b.use_pat && b.src.bpp == 1 && b.xlate.mode == Translator::Identity) {
    const uint8_t m00 = rop & 0x01 ? 0xFF : 0, m01 = rop & 0x02 ? 0xFF : 0;  // source 0: dest 0, 1
    const uint8_t m10 = rop & 0x04 ? 0xFF : 0, m11 = rop & 0x08 ? 0xFF : 0;  // source 1: dest 0, 1
    const LONG sy0 = b.src_at.y + r.top - b.rect.top;
    const int64_t sbit = int64_t(b.src_at.x) + r.left - b.rect.left;
    uint8_t small[256];
    std::vector<uint8_t> large(bytes + 8 > sizeof small ? bytes + 8 : 0);
    uint8_t* src_row = large.empty() ? small : large.data();
    // Narrow spans (up to 57 bits with their phases) are gathered into one 64-bit word, the
    // source's first bit at the top, and shifted to the target's phase: no call a row.
    const int src_phase = int(sbit & 7);
    const size_t src_bytes = size_t((src_phase + n + 7) >> 3);
    const bool narrow = src_bytes <= 8 && bytes <= 8;
    for (LONG k = 0; k < rows; ++k) {
      uint8_t* d = b.trg.row(r.top + k) + (bit0 >> 3);
      if (narrow) {
        const uint8_t* from = b.src.row(sy0 + k) + (sbit >> 3);
        uint64_t word = 0;
        for (size_t i = 0; i < src_bytes; ++i) word |= uint64_t(from[i]) << (56 - 8 * i);
        word = (word << src_phase) >> phase;
        for (size_t i = 0; i < bytes; ++i) src_row[i] = uint8_t(word >> (56 - 8 * i));
      } else {
        copy_bits(src_row, phase, b.src.row(sy0 + k), sbit, n);
      }
      const uint8_t d0 = d[0], dn = d[bytes - 1];
      for (size_t i = 0; i < bytes; ++i) {
        const uint8_t S = src_row[i], D = d[i];
        d[i] = uint8_t((~S & ~D & m00) | (~S & D & m01) | (S & ~D & m10) | (S & D & m11));
      }
      d[0] = uint8_t((d0 & edges.first_keep) | (d[0] & ~edges.first_keep));
      d[bytes - 1] = uint8_t((dn & edges.last_keep) | (d[bytes - 1] & ~edges.last_keep));
    }
    return true;
  }

  bool fill = (rop == kRopPattern && b.solid) || rop == 0x00 || rop == 0xFF;
  if (fill) {
    uint32_t value = rop == 0x00 ? 0 : rop == 0xFF ? format_value_mask(bpp) : b.solid_value;
    if (edges.none() && (b.trg.delta == int64_t(bytes) || b.trg.delta == -int64_t(bytes))) {
      // Rows that follow one another are one run of whole pixels.
      LONG first = b.trg.delta > 0 ? r.top : r.bottom - 1;
      fill_solid(b.trg.row(first) + (bit0 >> 3), bytes * size_t(rows), value, bpp);
      return true;
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
      uint8_t* d = b.trg.row(y) + (bit0 >> 3);
      uint8_t d0 = d[0], dn = d[bytes - 1];
      fill_solid(d, bytes, value, bpp);
      d[0] = uint8_t((d0 & edges.first_keep) | (d[0] & ~edges.first_keep));
      d[bytes - 1] = uint8_t((dn & edges.last_keep) | (d[bytes - 1] & ~edges.last_keep));
    }
    return true;
  }
  return false;
}

bool inside(const SurfaceView& v, int64_t x, int64_t y, LONG w, LONG h) {
  return x >= 0 && y >= 0 && x + w <= v.width && y + h <= v.height;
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
  platform::testing::EngineCall c = engine_call(fn, src, mask, pco, pxlo, pbo, rop4, result);
  if (pptlBrush) c.brush_origin = *pptlBrush;
  if (prcl) c.target = *prcl;
  if (pptlSrc) c.source = RECTL{pptlSrc->x, pptlSrc->y, pptlSrc->x, pptlSrc->y};
  platform::testing::record_call(c);
}

}  // namespace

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
  RECTL bounds = bounds_of(pieces);  // inside the target, so the sizes below cannot overflow
  LONG span = bounds.right - bounds.left, bw = span, bh = bounds.bottom - bounds.top;
  // From the requested rectangle to its visible part: up to 2^32 when the rectangle starts at the
  // far end of the range, so in 64 bits; the operands must then cover it (checked below).
  const int64_t ox = pieces.empty() ? 0 : int64_t(bounds.left) - rc.left;
  const int64_t oy = pieces.empty() ? 0 : int64_t(bounds.top) - rc.top;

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

  // From here on the rectangle starts at its visible part, and the source and mask points
  // with it (they lie inside their surfaces, checked above), so no offset below leaves 32 bits.
  b.rect.left = bounds.left, b.rect.top = bounds.top;
  if (b.use_src) b.src_at = {LONG(b.src_at.x + ox), LONG(b.src_at.y + oy)};
  if (b.use_mask && psoMask) b.mask_at = {LONG(b.mask_at.x + ox), LONG(b.mask_at.y + oy)};

  // A source or mask sharing memory with the target is read from a copy, so rectangles and
  // rows may be done in any order whatever the direction of the overlap.
  if (b.use_src && views_overlap(b.src, b.trg)) {
    b.src = copy_area(b.src, b.src_at.x, b.src_at.y, bw, bh);
    b.src_at = {0, 0};
  }
  if (b.use_mask && !b.mask_tiled && views_overlap(b.mask, b.trg)) {
    b.mask = copy_area(b.mask, b.mask_at.x, b.mask_at.y, bw, bh);
    b.mask_at = {0, 0};
  }

  static thread_local RowBuffers buffers;
  bool fast = fast_paths_enabled();
  for (const RECTL& piece : pieces)
    if (!fast || !fast_rectangle(b, piece)) general_rectangle(b, piece, buffers);
  return TRUE;
}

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
