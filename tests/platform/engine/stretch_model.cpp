/*
 * The reference results for stretched transfers are computed one target pixel at a time.
 * stretch_blt first checks the mode, the source rectangle, the dest size and the mask window, and
 * refuses if any fails. It then maps each visible dest pixel back to source positions through
 * nearest_source, covers or smooth_weight. These are combined by AND or OR, taken nearest, or
 * averaged as levels. levels and from_levels convert values to and from byte levels, and
 * from_levels screens one-bit results with screened_white and ordered_screen. plg_source
 * separately maps a target pixel through a parallelogram.
 */
#include "stretch_model.h"

#include <algorithm>

namespace model {

namespace {

// C++ division truncates toward zero, and this steps down when the signs differ and there is a
// remainder. For example, -7 / 2 gives -3 with remainder -1, so the result is -4.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For an enlargement, with S 2 and D 4: i 0 gives u = max(0, floor(256 * (2 - 4) / 8)) = 0, all
// 256 on j 0. i 1 gives u 64, so 192 on j 0 and 64 on j 1. For a reduction, with S 3 and D 2, i 0
// takes 170 from j 0 and 256 - 170 = 86 from j 1. The two floored ends telescope, so a row always
// sums to 256.
int smooth_weight(int64_t i, int64_t j, int64_t S, int64_t D) {
  if (D >= S) {
    int64_t u = std::max<int64_t>(0, floor_div(256 * ((2 * i + 1) * S - D), 2 * D));
    int64_t j0 = u / 256, f = u % 256;
    if (j0 >= S - 1) j0 = S - 1, f = 0;
    return j == j0 ? int(256 - f) : j == j0 + 1 ? int(f) : 0;
  }
  int64_t lo = std::max(j * D, i * S), hi = std::min((j + 1) * D, (i + 1) * S);
  if (hi <= lo) return 0;
  return int(floor_div(256 * (hi - i * S), S) - floor_div(256 * (lo - i * S), S));
}

// In a reduction, j belongs to the one i its centre maps into. With S 3 and D 2, j 0 goes to i 0,
// and j 1 and 2 go to i 1. Each source pixel is combined exactly once.
bool covers(int64_t i, int64_t j, int64_t S, int64_t D) {
  return D >= S ? j == nearest_source(i, S, D) : floor_div((2 * j + 1) * D, 2 * S) == i;
}

uint32_t limit_of(int bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

// Levels the smoothing averages: the colour's bytes with a translation object, else the target
// value's bytes (1-bit: 0 or 255); none for 4 and 16-bit values.
std::vector<int> levels(const StretchOperation& op, uint32_t v, int bpp) {
  // With a translation, levels are bytes of the 24-bit colour. stretch_blt calls this with value 0
  // only to learn the level count, and an empty result turns smoothing off.
  if (op.source_palette.kind != Palette::None) {
    uint32_t c = translate(op.source_palette, Target::Rgb, v, 24);
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)};
  }
  uint32_t t = v & limit_of(bpp);
  if (bpp == 1) return {t ? 255 : 0};
  if (bpp == 8 || bpp == 24 || bpp == 32) {
    std::vector<int> out;
    for (int k = 0; k < bpp / 8; ++k) out.push_back(int((t >> (8 * k)) & 0xFF));
    return out;
  }
  return {};
}

uint32_t from_levels(const StretchOperation& op, const std::vector<int>& l, int bpp, LONG x, LONG y) {
  uint32_t packed = 0;
  for (size_t k = 0; k < l.size(); ++k) packed |= uint32_t(l[k]) << (8 * k);
  if (op.source_palette.kind != Palette::None) {
    // Integer grey from the 30/59/11 weights is screened onto one-bit or mono targets. Grey
    // targets take it directly, and others take the packed bytes cut to the target's width.
    uint32_t grey = (30 * l[0] + 59 * l[1] + 11 * l[2]) / 100;
    if (op.target == Target::Mono || bpp == 1) return screened_white(int(grey), op.screen_origin, x, y) ? 1 : 0;
    if (op.target == Target::Grey) return grey & limit_of(bpp);
    return packed & limit_of(bpp);
  }
  return bpp == 1 ? (screened_white(l[0], op.screen_origin, x, y) ? 1 : 0) : packed;
}

// The pixel must lie on the target and, when a clip list exists, inside at least one of its
// rectangles; edges are half-open.
bool visible(const StretchOperation& op, const Image& t, LONG x, LONG y) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return false;
  if (!op.clip) return true;
  for (const RECTL& r : *op.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

}  // namespace

int64_t nearest_source(int64_t i, int64_t S, int64_t D) { return floor_div((2 * i + 1) * S, 2 * D); }

int ordered_screen(int i, int j) {
  const int b[2][2] = {{0, 2}, {3, 1}};
  int v = 0;
  // Digits are added most significant first, so the k 0 digit ends up at the top. For example, (1,
  // 0) gives 3, then 12, 48 and 192. Entries cover 0 to 255.
  for (int k = 0; k < 4; ++k) v = 4 * v + b[(i >> k) & 1][(j >> k) & 1];
  return v;
}

bool screened_white(int level, POINTL origin, int64_t x, int64_t y) {
  // The wrap keeps negative offsets in 0 to 15. Level 255 scales to 256, above every entry, so it
  // is always white; level 0 scales to 0, so it is never white.
  auto wrap = [](int64_t v) { return int(((v % 16) + 16) % 16); };
  return (256 * level + 127) / 255 > ordered_screen(wrap(y - origin.y), wrap(x - origin.x));
}

bool stretch_blt(Image& target, const StretchOperation& op) {
  const RECTL& s = op.source_rect;
  const Image& src = *op.source;
  // All refusals happen before any write, so a false return leaves the target untouched.
  if (op.mode < 1 || op.mode > 4) return false;
  if (s.left >= s.right || s.top >= s.bottom || s.left < 0 || s.top < 0 || s.right > src.width || s.bottom > src.height)
    return false;
  int64_t S = s.right - s.left, SH = s.bottom - s.top;
  int64_t dw = int64_t(op.dest.right) - op.dest.left, dh = int64_t(op.dest.bottom) - op.dest.top;
  if (dw == 0 || dh == 0) return false;
  if (op.mask && (op.mask_at.x < 0 || op.mask_at.y < 0 || op.mask_at.x + S > op.mask->width ||
                  op.mask_at.y + SH > op.mask->height))
    return false;
  int64_t W = std::abs(dw), H = std::abs(dh);
  LONG left = std::min(op.dest.left, op.dest.right), top = std::min(op.dest.top, op.dest.bottom);
  int bpp = target.bpp;
  bool smooth = op.mode == 4 && !levels(op, 0, bpp).empty();
  // Writes go to a copy, so when op.source is the target itself, every read still sees the
  // pre-call pixels.
  Image out = target;
  for (int64_t py = 0; py < H; ++py)
    for (int64_t px = 0; px < W; ++px) {
      LONG x = LONG(left + px), y = LONG(top + py);
      if (!visible(op, target, x, y)) continue;
      // A negative extent mirrors the axis: px 0 reads the last source position.
      int64_t i = dw < 0 ? W - 1 - px : px, k = dh < 0 ? H - 1 - py : py;
      int64_t nx = nearest_source(i, S, W), ny = nearest_source(k, SH, H);
      // The mask is sampled at the nearest source pixel even when smoothing or combining several
      // pixels.
      if (op.mask && !(op.mask->at(LONG(op.mask_at.x + nx), LONG(op.mask_at.y + ny)) & 1)) continue;
      auto source_at = [&](int64_t j, int64_t m) { return src.at(LONG(s.left + j), LONG(s.top + m)); };
      uint32_t v;
      if (smooth) {
        std::vector<int64_t> sum(levels(op, 0, bpp).size(), 0);
        for (int64_t m = 0; m < SH; ++m)
          for (int64_t j = 0; j < S; ++j) {
            int64_t w = int64_t(smooth_weight(i, j, S, W)) * smooth_weight(k, m, SH, H);
            if (!w) continue;
            std::vector<int> l = levels(op, source_at(j, m), bpp);
            for (size_t c = 0; c < sum.size(); ++c) sum[c] += w * l[c];
          }
        std::vector<int> l(sum.size());
        // Both weights are in 256ths, so the sum is in 65536ths, and adding 32768 rounds half up.
        for (size_t c = 0; c < sum.size(); ++c) l[c] = int((sum[c] + 32768) >> 16);
        v = from_levels(op, l, bpp, x, y);
      } else if (op.mode == 1 || op.mode == 2) {
        // Mode 1 ANDs all covered pixels, starting from all ones; mode 2 ORs them, starting from
        // zero.
        v = op.mode == 1 ? limit_of(bpp) : 0;
        for (int64_t m = 0; m < SH; ++m)
          for (int64_t j = 0; j < S; ++j) {
            if (!covers(i, j, S, W) || !covers(k, m, SH, H)) continue;
            uint32_t t = translate(op.source_palette, op.target, source_at(j, m), bpp);
            v = op.mode == 1 ? (v & t) : (v | t);
          }
      } else {
        // Mode 3 comes here, and so does mode 4 when the value has no levels (4 or 16-bit without
        // translation).
        v = translate(op.source_palette, op.target, source_at(nx, ny), bpp);
      }
      out.at(x, y) = v;
    }
  target = out;
  return true;
}

bool plg_source(const POINTFIX p[3], int64_t w, int64_t h, LONG x, LONG y, int64_t& sx, int64_t& sy) {
  // Solve Q = P0 + u A + v B for the pixel centre Q by Cramer's rule, in 1/16 pixel units.
  int64_t ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[0].x, by = p[2].y - p[0].y;
  int64_t qx = 16 * int64_t(x) + 8 - p[0].x, qy = 16 * int64_t(y) + 8 - p[0].y;
  int64_t det = ax * by - ay * bx;
  if (det == 0) return false;
  int64_t nu = qx * by - qy * bx, nv = ax * qy - ay * qx;
  if (det < 0) det = -det, nu = -nu, nv = -nv;
  // After the sign flip, det is positive, and u = nu / det and v = nv / det must lie in [0, 1). nu
  // and nv are then non-negative, so the integer divisions below floor.
  if (nu < 0 || nu >= det || nv < 0 || nv >= det) return false;
  sx = nu * w / det;
  sy = nv * h / det;
  return true;
}

}  // namespace model
