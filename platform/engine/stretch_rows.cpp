// Row producers of the stretch modes. Each turns one target row segment of the visible area into
// packed pixels of the target's format; the axis tables are made once per call, so the inner
// loops only look positions and weights up.
//
// COLORONCOLOR gathers the nearest source pixel of each column. HALFTONE is separable: each
// source row it needs is first filtered horizontally into 16-bit sums (levels times weights that
// add up to 256), kept for the next target row, then the rows are combined with the vertical
// weights and rounded once: (sum of wy * wx * level + 32768) >> 16. Nothing is rounded in
// between, so the result equals the two-dimensional weighted average rounded to nearest.
// BLACKONWHITE and WHITEONBLACK AND or OR together the translated values of every source pixel
// that falls into a target pixel.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/engine/formats.h"
#include "platform/engine/stretch.h"
#include "platform/engine/transfer.h"

namespace engine {

namespace {

size_t row_bytes(LONG n, int bpp) { return size_t((int64_t(n) * bpp + 7) / 8) + 8; }

// Both axes of a rule over the visible bounds.
void make_axes(AxisRule rule, const StretchGeometry& g, AxisTaps& ax, AxisTaps& ay) {
  // Tables cover the visible bounds only. The start is the column of bounds.left within the
  // normalised rectangle, S is the source size and D is W or H.
  ax = make_axis(rule, g.column(g.bounds.left), g.bounds.right - g.bounds.left, g.src.right - g.src.left, g.W, g.mirror_x);
  ay = make_axis(rule, g.line(g.bounds.top), g.bounds.bottom - g.bounds.top, g.src.bottom - g.src.top, g.H, g.mirror_y);
}

class NearestRows {
 public:
  // There are three paths. Whole-byte pixels of the same format under an Identity map become
  // precomputed byte offsets. Otherwise a source of at most 8 bits gets a table of translated
  // values. Any other source translates each pixel with map.value.
  NearestRows(const StretchJob& j, const StretchGeometry& g) : j_(j), g_(g) {
    LONG bw = g.bounds.right - g.bounds.left;
    make_axes(AxisRule::Nearest, g, ax_, ay_);
    int sb = j.src.bpp, tb = j.trg.bpp;
    if (sb == tb && tb >= 8 && j.map.mode == PixelMap::Identity) {
      bytes_ = tb / 8;
      offsets_.resize(size_t(bw));
      // This is the byte offset within the source row of the source pixel for each visible column.
      for (LONG k = 0; k < bw; ++k) offsets_[size_t(k)] = (int64_t(g.src.left) + ax_.first[size_t(k)]) * bytes_;
    } else if (sb <= 8) {
      // The table has 2^sb entries, for example 256 for an 8-bit source.
      lut_.resize(size_t(1) << sb);
      for (uint32_t v = 0; v < lut_.size(); ++v) lut_[v] = j.map.value(v);
    }
  }

  const uint8_t* row(LONG y, LONG x0, LONG n) {
    int32_t sy = ay_.first[size_t(y - g_.bounds.top)];
    // Enlarging maps consecutive target rows to the same source row, so the last output is reused.
    // x0 and n are part of the key because pieces differ, and last_sy_ starts at -1 so the first
    // call always fills the row.
    if (sy == last_sy_ && x0 == last_x0_ && n == last_n_) return out_.data();
    last_sy_ = sy, last_x0_ = x0, last_n_ = n;
    if (out_.size() < row_bytes(n, j_.trg.bpp)) out_.resize(row_bytes(n, j_.trg.bpp));
    const uint8_t* s = j_.src.row(g_.src.top + sy);
    uint8_t* d = out_.data();
    // The axis tables start at bounds.left, so k0 is the segment's offset into them.
    size_t k0 = size_t(x0 - g_.bounds.left);
    if (bytes_ == 3) {
      for (LONG k = 0; k < n; ++k, d += 3) {
        const uint8_t* p = s + offsets_[k0 + size_t(k)];
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      }
    } else if (bytes_ == 1) {
      for (LONG k = 0; k < n; ++k) d[k] = s[offsets_[k0 + size_t(k)]];
    } else if (bytes_) {
      for (LONG k = 0; k < n; ++k) std::memcpy(d + size_t(k) * bytes_, s + offsets_[k0 + size_t(k)], size_t(bytes_));
    } else {
      int sb = j_.src.bpp, tb = j_.trg.bpp;
      for (LONG k = 0; k < n; ++k) {
        uint32_t v = read_pixel(s, sb, int64_t(g_.src.left) + ax_.first[k0 + size_t(k)]);
        write_pixel(d, tb, k, lut_.empty() ? j_.map.value(v) : lut_[v]);
      }
    }
    return out_.data();
  }

 private:
  const StretchJob& j_;
  const StretchGeometry& g_;
  AxisTaps ax_, ay_;
  int bytes_ = 0;  // whole-byte pixels copied unchanged
  std::vector<int64_t> offsets_;
  std::vector<uint32_t> lut_;
  std::vector<uint8_t> out_;
  int32_t last_sy_ = -1;
  LONG last_x0_ = 0, last_n_ = 0;
};

template <int C>
void filter_row(uint16_t* h, const uint8_t* levels, int32_t lo, const AxisTaps& ax, size_t k0, LONG n) {
  for (LONG k = 0; k < n; ++k) {
    size_t xi = k0 + size_t(k);
    const uint8_t* p = levels + size_t(ax.first[xi] - lo) * C;
    const uint16_t* w = ax.weights.data() + ax.offset[xi];
    int count = ax.count[xi];
    uint32_t sum[C] = {};
    for (int t = 0; t < count; ++t)
      for (int c = 0; c < C; ++c) sum[c] += uint32_t(w[t]) * p[t * C + c];
    for (int c = 0; c < C; ++c) h[size_t(k) * C + c] = uint16_t(sum[c]);
  }
}

class SmoothRows {
 public:
  // direct_ means the source bytes are already the levels. For a screened job, black and white are
  // encoded once from all-0 and all-255 levels.
  SmoothRows(const StretchJob& j, const StretchGeometry& g) : j_(j), g_(g), C_(j.map.channels) {
    make_axes(AxisRule::Smooth, g, ax_, ay_);
    direct_ = j.map.mode == PixelMap::Identity && j.src.bpp == j.trg.bpp && j.trg.bpp >= 8;
    if (j.screened) {
      const uint8_t dark[4] = {0, 0, 0, 0}, light[4] = {255, 255, 255, 255};
      black_ = j.map.from_levels(dark);
      white_ = j.map.from_levels(light);
    }
    // Per-value levels are precomputed for sources of at most 8 bits, C_ bytes for each value.
    if (!direct_ && j.src.bpp <= 8) {
      lut_.resize((size_t(1) << j.src.bpp) * C_);
      for (uint32_t v = 0; v < (1u << j.src.bpp); ++v) j.map.levels_of(v, &lut_[v * C_]);
    }
  }

  const uint8_t* row(LONG y, LONG x0, LONG n) {
    size_t ry = size_t(y - g_.bounds.top);
    int32_t first = ay_.first[ry];
    int count = ay_.count[ry];
    const uint16_t* w = ay_.weights.data() + ay_.offset[ry];
    size_t m = size_t(n) * C_;
    if (levels_out_.size() < m + 8) levels_out_.resize(m + 8);
    uint8_t* lv = levels_out_.data();
    if (count == 1) {
      const uint16_t* h = hrow(first, x0, n);
      // A single tap has weight 256, so the sum is rounded by (h + 128) >> 8: 65280 becomes 255.
      for (size_t i = 0; i < m; ++i) lv[i] = uint8_t((h[i] + 128u) >> 8);
    } else if (count == 2) {
      const uint16_t* h0 = hrow(first, x0, n);
      const uint16_t* h1 = hrow(first + 1, x0, n);
      uint32_t w0 = w[0], w1 = w[1];
      // The weights total 256, so the worst case 256 * 65280 + 32768 fits 32 bits. This is the
      // only rounding.
      for (size_t i = 0; i < m; ++i) lv[i] = uint8_t((w0 * h0[i] + w1 * h1[i] + 32768u) >> 16);
    } else {
      acc_.assign(m, 0);
      for (int t = 0; t < count; ++t) {
        const uint16_t* h = hrow(first + t, x0, n);
        uint32_t wt = w[t];
        // acc_ is 32-bit for the same bound: the vertical weights total 256 and every horizontal
        // sum is at most 65280.
        for (size_t i = 0; i < m; ++i) acc_[i] += wt * h[i];
      }
      for (size_t i = 0; i < m; ++i) lv[i] = uint8_t((acc_[i] + 32768u) >> 16);
    }
    // Outside Object mode on byte targets, channels equals the bytes per pixel, so the levels
    // already are packed target pixels.
    if (j_.map.mode != PixelMap::Object && j_.trg.bpp >= 8) return lv;
    if (out_.size() < row_bytes(n, j_.trg.bpp)) out_.resize(row_bytes(n, j_.trg.bpp));
    if (j_.screened) return screen_row(lv, y, x0, n);
    // The remaining cases (Object mode and others) encode each pixel's levels through from_levels.
    for (LONG k = 0; k < n; ++k) write_pixel(out_.data(), j_.trg.bpp, k, j_.map.from_levels(lv + size_t(k) * C_));
    return out_.data();
  }

 private:
  // One horizontally filtered source row for one segment. used is a recency stamp.
  struct HRow {
    int32_t row = -1;
    LONG x0 = 0, n = 0;
    uint64_t used = 0;
    std::vector<uint16_t> h;
  };

  // The smoothed row's grey, screened to the target's black and white.
  const uint8_t* screen_row(const uint8_t* lv, LONG y, LONG x0, LONG n) {
    const uint8_t* e = j_.screen.row(y);
    uint8_t* out = out_.data();
    for (LONG k = 0; k < n; ++k) {
      const uint8_t* l = lv + size_t(k) * C_;
      // Three or more channels are reduced with grey_of; a single channel is its own grey.
      uint32_t grey = C_ >= 3 ? grey_of(ULONG(l[0]) | ULONG(l[1]) << 8 | ULONG(l[2]) << 16) : l[0];
      // A pixel is white where the grey's cover exceeds the screen entry at its column, and black
      // otherwise.
      write_pixel(out, 1, k, screen_cover(grey) > e[j_.screen.column(x0 + k)] ? white_ : black_);
    }
    return out;
  }

  // Source row sy (of the source rectangle) filtered horizontally for target columns [x0, x0+n).
  const uint16_t* hrow(int32_t sy, LONG x0, LONG n) {
    // The clock advances on every lookup, so used orders the two slots by recency.
    ++clock_;
    for (HRow& c : cache_)
      if (c.row == sy && c.x0 == x0 && c.n == n) {
        c.used = clock_;
        return c.h.data();
      }
    // The least recently used slot is replaced. When enlarging, the next target row usually needs
    // one of the two rows just filtered.
    HRow& slot = cache_[0].used <= cache_[1].used ? cache_[0] : cache_[1];
    slot.row = sy, slot.x0 = x0, slot.n = n, slot.used = clock_;
    size_t k0 = size_t(x0 - g_.bounds.left);
    // Only source columns lo..hi - 1, the ones this segment reads, are turned into levels.
    int32_t lo = INT32_MAX, hi = 0;
    for (LONG k = 0; k < n; ++k) {
      lo = std::min(lo, ax_.first[k0 + size_t(k)]);
      hi = std::max(hi, ax_.first[k0 + size_t(k)] + ax_.count[k0 + size_t(k)]);
    }
    const uint8_t* s = j_.src.row(g_.src.top + sy);
    const uint8_t* levels;
    if (direct_) {
      // In the direct case C_ is the bytes per pixel, so the source row is read in place from
      // column lo.
      levels = s + (int64_t(g_.src.left) + lo) * C_;
    } else {
      levels_.resize(size_t(hi - lo) * C_);
      for (int32_t x = lo; x < hi; ++x) {
        uint32_t v = read_pixel(s, j_.src.bpp, int64_t(g_.src.left) + x);
        uint8_t* out = &levels_[size_t(x - lo) * C_];
        if (!lut_.empty()) std::memcpy(out, &lut_[v * C_], size_t(C_));
        else j_.map.levels_of(v, out);
      }
      levels = levels_.data();
    }
    slot.h.resize(size_t(n) * C_);
    switch (C_) {
      case 1: filter_row<1>(slot.h.data(), levels, lo, ax_, k0, n); break;
      case 3: filter_row<3>(slot.h.data(), levels, lo, ax_, k0, n); break;
      // Any channel count other than 1 or 3 is filtered as 4.
      default: filter_row<4>(slot.h.data(), levels, lo, ax_, k0, n); break;
    }
    return slot.h.data();
  }

  const StretchJob& j_;
  const StretchGeometry& g_;
  int C_;
  AxisTaps ax_, ay_;
  bool direct_ = false;
  uint32_t black_ = 0, white_ = 1;
  std::vector<uint8_t> lut_, levels_, levels_out_, out_;
  std::vector<uint32_t> acc_;
  HRow cache_[2];
  uint64_t clock_ = 0;
};

class CoverRows {
 public:
  CoverRows(const StretchJob& j, const StretchGeometry& g) : j_(j), g_(g) {
    make_axes(AxisRule::Cover, g, ax_, ay_);
    // BLACKONWHITE ANDs the values and WHITEONBLACK ORs them.
    and_ = j.mode == BLACKONWHITE;
  }

  const uint8_t* row(LONG y, LONG x0, LONG n) {
    size_t ry = size_t(y - g_.bounds.top), k0 = size_t(x0 - g_.bounds.left);
    // Each accumulator starts at the operation's identity: all target bits for AND, 0 for OR.
    acc_.assign(size_t(n), and_ ? j_.map.target_mask : 0u);
    // Every source pixel of every covered row and column is folded into its target pixel.
    for (int32_t t = 0; t < ay_.count[ry]; ++t) {
      const uint8_t* s = j_.src.row(g_.src.top + ay_.first[ry] + t);
      for (LONG k = 0; k < n; ++k) {
        size_t xi = k0 + size_t(k);
        uint32_t a = acc_[size_t(k)];
        for (int32_t u = 0; u < ax_.count[xi]; ++u) {
          uint32_t v = j_.map.value(read_pixel(s, j_.src.bpp, int64_t(g_.src.left) + ax_.first[xi] + u));
          a = and_ ? (a & v) : (a | v);
        }
        acc_[size_t(k)] = a;
      }
    }
    if (out_.size() < row_bytes(n, j_.trg.bpp)) out_.resize(row_bytes(n, j_.trg.bpp));
    for (LONG k = 0; k < n; ++k) write_pixel(out_.data(), j_.trg.bpp, k, acc_[size_t(k)]);
    return out_.data();
  }

 private:
  const StretchJob& j_;
  const StretchGeometry& g_;
  AxisTaps ax_, ay_;
  bool and_ = true;
  std::vector<uint32_t> acc_;
  std::vector<uint8_t> out_;
};

template <class Rows>
void stretch_pieces(const StretchJob& job, const StretchGeometry& g) {
  // One producer per call, so the axis tables are built once for all pieces.
  Rows rows(job, g);
  std::optional<MaskSampler> mask;
  if (job.mask) mask.emplace(*job.mask, job.mask_at, g);
  for (const RECTL& p : g.pieces) {
    LONG n = p.right - p.left;
    for (LONG y = p.top; y < p.bottom; ++y)
      store_row(job.trg, y, p.left, n, rows.row(y, p.left, n), mask ? mask->row(y, p.left, n) : nullptr);
  }
}

}  // namespace

bool stretch_geometry(const SurfaceView& trg, const SurfaceView& src, const CLIPOBJ* clip,
                      const RECTL& target, const RECTL& source, bool allow_mirror,
                      StretchGeometry& g) {
  if (!rect_inside(source, src)) return false;
  int64_t w = int64_t(target.right) - target.left, h = int64_t(target.bottom) - target.top;
  // Zero width or height is refused. Negative sizes are accepted only with allow_mirror.
  if (w == 0 || h == 0 || (!allow_mirror && (w < 0 || h < 0))) return false;
  // Example: left 10 and right 4 give w = -6, so mirror_x is set, W = 6 and norm runs from 4 to
  // 10.
  g.mirror_x = w < 0;
  g.mirror_y = h < 0;
  g.W = w < 0 ? -w : w;
  g.H = h < 0 ? -h : h;
  g.norm = {std::min(target.left, target.right), std::min(target.top, target.bottom),
            std::max(target.left, target.right), std::max(target.top, target.bottom)};
  g.src = source;
  // The pieces are the parts of norm that lie on the target and inside the clip; bounds is their
  // union.
  g.pieces = visible_rectangles(g.norm, trg, clip);
  g.bounds = bounds_of(g.pieces);
  return true;
}

NearestMap::NearestMap(const StretchGeometry& g) : bounds_(g.bounds), left_(g.src.left), top_(g.src.top) {
  make_axes(AxisRule::Nearest, g, ax_, ay_);
}

MaskSampler::MaskSampler(const SurfaceView& mask, POINTL at, const StretchGeometry& g)
    : mask_(mask), dx_(at.x - g.src.left), dy_(at.y - g.src.top), map_(g) {}

const uint8_t* MaskSampler::row(LONG y, LONG x0, LONG n) {
  // Bits are set most significant first, with one extra byte.
  bits_.assign(size_t(n + 7) / 8 + 1, 0);
  const uint8_t* m = mask_.row(map_.y(y) + dy_);
  for (LONG k = 0; k < n; ++k)
    if (read_pixel(m, 1, int64_t(map_.x(x0 + k)) + dx_)) bits_[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
  return bits_.data();
}

void detach_from_target(const SurfaceView& trg, SurfaceView& src, RECTL& rect) {
  // Only an overlapping source is copied; the rectangle is then rebased to the copy's (0, 0).
  if (!views_overlap(src, trg)) return;
  LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
  src = copy_area(src, rect.left, rect.top, w, h);
  rect = {0, 0, w, h};
}

void run_stretch(const StretchJob& job, const StretchGeometry& g) {
  if (g.pieces.empty()) return;
  // HALFTONE without levels (channels 0) and COLORONCOLOR both take the nearest rule.
  if (job.mode == HALFTONE && job.map.channels > 0) stretch_pieces<SmoothRows>(job, g);
  else if (job.mode == BLACKONWHITE || job.mode == WHITEONBLACK) stretch_pieces<CoverRows>(job, g);
  else stretch_pieces<NearestRows>(job, g);
}

}  // namespace engine
