/*
 * Builds the per-position tap tables of the axis rules, converts pixel values to and from channel
 * levels, and writes finished rows into a target. make_axis runs one rule for each target position
 * and appends to a shared AxisTaps. Only Smooth fills offset and weights, so readers of those two
 * vectors must have asked for Smooth. PixelMap takes its translation from Translator and adds the
 * target depth and the channel count that decide how levels are laid out. store_row copies
 * whole-byte pixels directly and merges sub-byte pixels through a bit mask.
 */
#include "platform/engine/scaling.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/formats.h"
#include "platform/testing/call_log.h"

namespace engine {

namespace {

using Wide = __int128;  // positions times sizes times 256 need up to 73 bits

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -7 / 2 gives -3 with remainder -1, which becomes -4, the floor of -3.5.
int64_t floor_div(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return int64_t(q);
}

// ceil(a / b) = -floor(-a / b): for 7 / 2, floor(-3.5) = -4, giving 4.
int64_t ceil_div(Wide a, Wide b) { return -floor_div(-a, b); }

void nearest_tap(AxisTaps& t, int64_t i, int64_t S, int64_t D) {
  // Example: S = 3, D = 6, i = 2 gives 15 / 12, so source pixel 1. The centre 2.5 maps to 1.25.
  t.first.push_back(int32_t(floor_div(Wide(2 * i + 1) * S, Wide(2) * D)));
  t.count.push_back(1);
}

void cover_tap(AxisTaps& t, int64_t i, int64_t S, int64_t D) {
  // When enlarging, each target pixel holds at most one source centre and may hold none, so the
  // nearest pixel stands in and the count is always 1.
  if (D >= S) return nearest_tap(t, i, S, D);
  // first is the smallest j with (2j + 1) D >= 2iS, and end is the same bound for i + 1. Example:
  // S = 5, D = 2, i = 1 gives first 2 and end min(5, ceil(18 / 4)) = 5, so three taps.
  int64_t first = std::max<int64_t>(0, ceil_div(Wide(2) * i * S - D, Wide(2) * D));
  int64_t end = std::min<int64_t>(S, ceil_div(Wide(2) * (i + 1) * S - D, Wide(2) * D));
  t.first.push_back(int32_t(first));
  t.count.push_back(int32_t(end - first));
}

void smooth_tap(AxisTaps& t, int64_t i, int64_t S, int64_t D) {
  // The offset is recorded before anything is pushed, so it points at this position's first
  // weight.
  t.offset.push_back(uint32_t(t.weights.size()));
  if (D >= S) {
    // Example: S = 2, D = 4. For i = 1, u = 512 / 8 = 64, so j = 0 gets weight 192 and j = 1 gets
    // 64. For i = 0, u is -64 and is clamped to 0, so a single tap of 256.
    int64_t u = std::max<int64_t>(0, floor_div((Wide(2 * i + 1) * S - D) * 256, Wide(2) * D));
    int64_t j = u >> 8, f = u & 255;
    // Keeps j + 1 inside the source. For i = 3, u = 320 gives j = 1 = S - 1, so the weight becomes
    // a single 256.
    if (j >= S - 1) j = S - 1, f = 0;
    t.first.push_back(int32_t(j));
    // A zero fraction yields one tap, so a zero weight is never stored.
    t.count.push_back(f ? 2 : 1);
    t.weights.push_back(uint16_t(256 - f));
    if (f) t.weights.push_back(uint16_t(f));
    return;
  }
  // The source span [iS / D, (i + 1)S / D) is scaled by D so that it stays in integers: first =
  // floor(iS / D) and last = ceil((i + 1)S / D) - 1.
  Wide lo_t = Wide(i) * S, hi_t = Wide(i + 1) * S;
  int64_t first = int64_t(lo_t / D), last = int64_t((hi_t - 1) / D);
  t.first.push_back(int32_t(first));
  t.count.push_back(int32_t(last - first + 1));
  for (int64_t j = first; j <= last; ++j) {
    Wide lo = std::max(Wide(j) * D, lo_t), hi = std::min(Wide(j + 1) * D, hi_t);
    // Each weight is a difference of floored running totals, so the weights of one target pixel
    // telescope to 256. Example: S = 5, D = 2, i = 0 gives 102, 102 and 52.
    t.weights.push_back(uint16_t(floor_div((hi - lo_t) * 256, S) - floor_div((lo - lo_t) * 256, S)));
  }
}

}  // namespace

// Positions start..start + n - 1 are evaluated, and max_count keeps the largest tap count seen.
AxisTaps make_axis(AxisRule rule, int64_t start, int64_t n, int64_t S, int64_t D, bool mirror) {
  AxisTaps t;
  t.first.reserve(size_t(n));
  t.count.reserve(size_t(n));
  for (int64_t k = 0; k < n; ++k) {
    // A mirrored axis reads the unmirrored position D - 1 - i. With D = 4, k = 0 reads position 3.
    int64_t i = mirror ? D - 1 - (start + k) : start + k;
    switch (rule) {
      case AxisRule::Nearest: nearest_tap(t, i, S, D); break;
      case AxisRule::Cover: cover_tap(t, i, S, D); break;
      case AxisRule::Smooth: smooth_tap(t, i, S, D); break;
    }
    t.max_count = std::max(t.max_count, t.count.back());
  }
  return t;
}

// ---- Pixel values and levels ----------------------------------------------------------------

PixelMap PixelMap::make(const XLATEOBJ* xo, int target_bpp) {
  PixelMap m;
  // The Translator base is assigned from Translator::make. channels stays 0 for 4 and 16-bit
  // targets outside Object mode.
  static_cast<Translator&>(m) = Translator::make(xo, target_bpp);
  m.target_bpp = target_bpp;
  if (m.mode == Object) m.channels = 3;
  else if (target_bpp == 1 || target_bpp == 8) m.channels = 1;
  else if (target_bpp == 24 || target_bpp == 32) m.channels = target_bpp / 8;
  return m;
}

void PixelMap::target_levels(uint32_t v, uint8_t* out) const {
  if (target_bpp == 1) {
    // A 1-bit value has one level, taken from bit 0 as 0 or 255.
    out[0] = (v & 1) ? 255 : 0;
    return;
  }
  // Level c is byte c of the value: one level for 8 bits, three for 24 and four for 32.
  for (int c = 0; c < target_bpp / 8 && c < 4; ++c) out[c] = uint8_t(v >> (8 * c));
}

void PixelMap::levels_of(uint32_t v, uint8_t* out) const {
  if (mode == Object) {
    ULONG colour = impl->colour_of(v);
    out[0] = uint8_t(colour), out[1] = uint8_t(colour >> 8), out[2] = uint8_t(colour >> 16);
    return;
  }
  target_levels(value(v), out);
}

uint32_t PixelMap::from_levels(const uint8_t* l) const {
  // The encoded colour is cut to the target's bits.
  if (mode == Object) return impl->encode(ULONG(l[0]) | ULONG(l[1]) << 8 | ULONG(l[2]) << 16) & target_mask;
  switch (target_bpp) {
    // Levels 0..127 give 0 and 128..255 give 1.
    case 1: return l[0] >= 128 ? 1 : 0;
    case 8: return l[0];
    case 24: return uint32_t(l[0]) | uint32_t(l[1]) << 8 | uint32_t(l[2]) << 16;
    default: return uint32_t(l[0]) | uint32_t(l[1]) << 8 | uint32_t(l[2]) << 16 | uint32_t(l[3]) << 24;
  }
}

// ---- Rows -----------------------------------------------------------------------------------

void store_row(const SurfaceView& trg, LONG y, LONG x0, LONG n, const uint8_t* values,
               const uint8_t* mask) {
  if (n <= 0) return;
  int bpp = trg.bpp;
  uint8_t* row = trg.row(y);
  if (bpp >= 8) {
    size_t B = size_t(bpp / 8);
    uint8_t* d = row + int64_t(x0) * int64_t(B);
    if (!mask) {
      std::memcpy(d, values, size_t(n) * B);
      return;
    }
    for (LONG i = 0; i < n; ++i)
      if (mask[i >> 3] & (0x80 >> (i & 7))) std::memcpy(d + size_t(i) * B, values + size_t(i) * B, B);
    return;
  }
  // Sub-byte pixels: bring the values to the target's bit phase, then merge byte by byte under a
  // mask of the bits that belong to written pixels.
  int64_t bit0 = int64_t(x0) * bpp;
  // Example: bpp 4, x0 = 3 and n = 3 give bit0 = 12, phase 4, nbits 12 and bytes 2.
  int phase = int(bit0 & 7);
  int64_t nbits = int64_t(n) * bpp;
  size_t bytes = size_t((phase + nbits + 7) >> 3);
  // The scratch buffers are per thread and only ever grow.
  static thread_local std::vector<uint8_t> shifted, keep;
  if (shifted.size() < bytes + 8) shifted.resize(bytes + 8), keep.resize(bytes + 8);
  copy_bits(shifted.data(), phase, values, 0, nbits);
  if (!mask) {
    // Every pixel is written: whole bytes but for the bits before the first pixel and after
    // the last one.
    std::memset(keep.data(), 0xFF, bytes);
    // The bits before the first pixel belong to earlier pixels. With phase 4, keep[0] becomes
    // 0x0F.
    keep[0] &= uint8_t(0xFFu >> phase);
    int tail = int((phase + nbits) & 7);
    // With phase 4 and nbits 8, tail is 4, so the last byte keeps only its high nibble, 0xF0.
    if (tail) keep[bytes - 1] &= uint8_t(0xFFu << (8 - tail));
  } else {
    std::memset(keep.data(), 0, bytes);
    for (LONG i = 0; i < n; ++i) {
      if (!(mask[i >> 3] & (0x80 >> (i & 7)))) continue;
      int64_t b = phase + int64_t(i) * bpp;
      // Example: bpp 4 at bit offset 4 within its byte gives 0x0F.
      uint8_t bits = uint8_t(((1u << bpp) - 1) << (8 - bpp - (b & 7)));
      keep[size_t(b >> 3)] |= bits;
    }
  }
  uint8_t* d = row + (bit0 >> 3);
  // Bits where keep is 1 come from shifted; all other bits keep the target's value.
  for (size_t k = 0; k < bytes; ++k) d[k] = uint8_t((d[k] & ~keep[k]) | (shifted[k] & keep[k]));
}




bool rect_inside(const RECTL& r, const SurfaceView& v) {
  // An empty or inverted rectangle fails before the containment test.
  return r.left < r.right && r.top < r.bottom && v.contains(r);
}

void log_scaled_call(const char* fn, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     const RECTL* dest, const RECTL* source, ULONG mode, BRUSHOBJ* pbo, ULONG rop4,
                     BOOL result) {
  platform::testing::EngineCall c = engine_call(fn, src, mask, pco, pxlo, pbo, rop4, result);
  c.stretch_mode = mode;
  if (dest) c.target = *dest;
  if (source) c.source = *source;
  platform::testing::record_call(c);
}

}  // namespace engine
