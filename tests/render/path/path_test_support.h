// Shared pieces of the path and glyph tests: a context with the dither module bound, kind-13
// pattern brushes with an implicit mask, plain 1-bit pictures of what the engine draws, and the
// dilation model of the widened cosmetic line.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/band_masks.h"
#include "platform/host/host.h"
#include "transfer_test_support.h"

namespace path_test {

using Pixels = std::vector<std::vector<bool>>;  // [y][x]

class PathTest : public transfer_test::TransferTest {
 protected:
  void TearDown() override {
    delete_band_masks(&ctx_);
    TransferTest::TearDown();
  }
};

// An 8 x 8 1-bit pattern with an implicit 1-bit mask, and a brush of `kind` realised from it.
struct PatternBrush {
  PatternBrush(const std::vector<uint8_t>& rows, const std::vector<uint8_t>& mask_rows, ULONG c0,
               ULONG c1, SURFOBJ* band, ULONG kind = RealisedBrushKindPattern)
      : pattern(8, 8, BMF_1BPP),
        mask(8, 8, BMF_1BPP),
        record(transfer_test::PatternRecord::one_bit(8, 8, rows, c0, c1, kind)),
        xlate(host::Xlate::indexed({c0, c1}, host::target_kind_for(band->iBitmapFormat))),
        brush(host::Brush::pattern(pattern.surface(), xlate.get(),
                                   mask_rows.empty() ? nullptr : mask.surface(), band,
                                   transfer_test::realise_from_record, &record)) {
    for (LONG y = 0; y < 8; ++y) {
      pattern.row(y)[0] = rows[y];
      mask.row(y)[0] = mask_rows.empty() ? 0 : mask_rows[y];
    }
  }
  bool bit(LONG x, LONG y) const { return (pattern.row(y)[0] >> (7 - x)) & 1; }
  bool mask_bit(LONG x, LONG y) const { return (mask.row(y)[0] >> (7 - x)) & 1; }
  BRUSHOBJ* get() const { return brush.get(); }

  host::Bitmap pattern;
  host::Bitmap mask;
  transfer_test::PatternRecord record;
  host::Xlate xlate;
  host::Brush brush;
};

inline const std::vector<uint8_t> Checks = {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78};
inline const std::vector<uint8_t> Chequer = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

inline Pixels blank(SIZEL s) {
  return Pixels(static_cast<size_t>(s.cy), std::vector<bool>(static_cast<size_t>(s.cx)));
}

inline LONG mod(int64_t v, LONG m) { return LONG(((v % m) + m) % m); }

inline Pixels bits_of(const host::Bitmap& b) {
  const SIZEL s = b.surface()->sizlBitmap;
  Pixels p = blank(s);
  for (LONG y = 0; y < s.cy; ++y)
    for (LONG x = 0; x < s.cx; ++x) p[y][x] = render_test::bit_at(b, x, y);
  return p;
}

// The pixels the engine's own solid fill of the path lights on a band of `size`.
inline Pixels engine_fill(SIZEL size, PATHOBJ* path, CLIPOBJ* clip = nullptr,
                          FLONG options = FP_ALTERNATEMODE) {
  host::Bitmap mask(size.cx, size.cy, BMF_1BPP);
  transfer_test::fill_bytes(mask, 0);
  BRUSHOBJ one{1, nullptr, 0};
  POINTL origin{0, 0};
  EXPECT_TRUE(EngFillPath(mask.surface(), path, clip, &one, &origin, 0x0D0D, options));
  return bits_of(mask);
}

// The pixels the engine's own stroke of the path lights on a band of `size`.
inline Pixels engine_stroke(SIZEL size, PATHOBJ* path, CLIPOBJ* clip, LINEATTRS* attrs) {
  host::Bitmap mask(size.cx, size.cy, BMF_1BPP);
  transfer_test::fill_bytes(mask, 0);
  BRUSHOBJ one{1, nullptr, 0};
  POINTL origin{0, 0};
  EXPECT_TRUE(EngStrokePath(mask.surface(), path, clip, nullptr, &one, &origin, attrs, 0x0D0D));
  return bits_of(mask);
}

inline int count(const Pixels& p) {
  int n = 0;
  for (const auto& row : p)
    for (bool b : row) n += b;
  return n;
}

// The widening's shape at a resolution, as offsets from a stroked pixel.
inline std::set<std::pair<int, int>> widening_shape(SHORT resolution) {
  std::set<std::pair<int, int>> shape;
  const int r = resolution == 1200 ? 2 : 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (resolution == 300 && dx != 0 && dy != 0) continue;       // the cross
      if (resolution == 1200 && (dx == -2 || dx == 2) && (dy == -2 || dy == 2)) continue;
      shape.insert({dx, dy});
    }
  return shape;
}

// The stroked pixels dilated by the shape, kept inside `r` (the paint's rectangle).
inline Pixels dilate(const Pixels& stroked, SHORT resolution, const RECTL& r) {
  const LONG h = LONG(stroked.size()), w = LONG(stroked[0].size());
  Pixels out = blank(SIZEL{w, h});
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      if (!stroked[y][x]) continue;
      for (auto [dx, dy] : widening_shape(resolution)) {
        const LONG u = x + dx, v = y + dy;
        if (u >= r.left && u < r.right && v >= r.top && v < r.bottom) out[v][u] = true;
      }
    }
  return out;
}

inline LINEATTRS cosmetic_line() {
  LINEATTRS la{};
  la.elWidth.l = 1;
  return la;
}

}  // namespace path_test
