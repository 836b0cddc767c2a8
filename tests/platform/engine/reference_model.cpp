/*
 * Computes the expected results that the engine is checked against, one pixel at a time.
 * read_surface unpacks a SURFOBJ's packed rows into an Image holding one value per pixel.
 * translate turns a value into a colour, grey level or mono bit through a Palette. bit_blt checks
 * an Operation and then builds each drawn pixel from pattern, source and destination bits through
 * the ROP byte that the mask selects. For paths, inside counts edge crossings at a sample point,
 * fill_coverage and cosmetic_segment build 1-bit coverage images, and paint applies a brush and
 * mix wherever a coverage image is 1.
 */
#include "reference_model.h"

#include <algorithm>
#include <cstdlib>

namespace model {

namespace {

// Unknown formats give 0, and read_surface then reads every pixel as 0 because its inner loops
// never run.
int bpp_of(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
  }
  return 0;
}

// Shifts out the mask's trailing zeros and rescales the field to 0..255, rounding to nearest. For
// example, mask 0xF800 gives shift 11 and max 31, and a field of 16 becomes (16 * 255 + 15) / 31 =
// 132. A zero mask returns before the loop, which would otherwise never find a set bit.
uint32_t scale(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  return uint32_t(((uint64_t((v & mask) >> shift)) * 255 + max / 2) / max);
}

// Red goes in the low byte. Indexed values past the end of the table give 0. BitFields places
// masks 0, 1 and 2 in bytes 0, 1 and 2. Bgr swaps bytes 0 and 2, so 0x112233 becomes 0x332211.
uint32_t colour_of(const Palette& p, uint32_t v) {
  switch (p.kind) {
    case Palette::Indexed: return v < p.colours.size() ? p.colours[v] : 0;
    case Palette::BitFields: return scale(v, p.masks[0]) | scale(v, p.masks[1]) << 8 | scale(v, p.masks[2]) << 16;
    case Palette::Rgb: return v & 0xFFFFFF;
    case Palette::Bgr: return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    default: return v;
  }
}

// Rectangles are half-open and taken as a union, and an absent clip lets every pixel through.
bool in_clip(const Operation& op, LONG x, LONG y) {
  if (!op.clip) return true;
  for (const RECTL& r : *op.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Keeps the result in [0, m) for negative v too: wrap(-1, 8) = ((-1 % 8) + 8) % 8 = 7. m must not
// be zero.
LONG wrap(LONG v, LONG m) { return ((v % m) + m) % m; }

}  // namespace

Image read_surface(const SURFOBJ* so) {
  Image img;
  img.width = so->sizlBitmap.cx;
  img.height = so->sizlBitmap.cy;
  img.bpp = bpp_of(so->iBitmapFormat);
  img.px.resize(size_t(img.width) * img.height);
  for (LONG y = 0; y < img.height; ++y) {
    // lDelta may be negative for bottom-up surfaces, and the 64-bit product keeps the row address
    // correct in that case.
    const uint8_t* row = static_cast<const uint8_t*>(so->pvScan0) + int64_t(y) * so->lDelta;
    for (LONG x = 0; x < img.width; ++x) {
      uint32_t v = 0;
      int64_t bit = int64_t(x) * img.bpp;
      if (img.bpp < 8) {
        // Sub-byte pixels are read most significant bit first, so for 4 bpp the byte 0xAB gives
        // 0xA at x = 0 and 0xB at x = 1.
        for (int k = 0; k < img.bpp; ++k, ++bit) v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
      } else {
        // Wider pixels are assembled little-endian from bpp / 8 bytes.
        for (int k = 0; k < img.bpp / 8; ++k) v |= uint32_t(row[bit / 8 + k]) << (8 * k);
      }
      img.at(x, y) = v;
    }
  }
  return img;
}

uint32_t translate(const Palette& p, Target t, uint32_t value, int target_bpp) {
  // 1u << 32 would be undefined, so 32 bpp gets its all-ones limit directly; 8 bpp gives 0xFF.
  uint32_t limit = target_bpp >= 32 ? 0xFFFFFFFFu : (1u << target_bpp) - 1;
  if (p.kind == Palette::None) return value & limit;
  uint32_t c = colour_of(p, value);
  // Integer weights 30/59/11 over red (low byte), green and blue. White gives 100 * 255 / 100 =
  // 255, and Mono splits at 128.
  uint32_t grey = (30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF)) / 100;
  switch (t) {
    case Target::Mono: return grey >= 128 ? 1 : 0;
    case Target::Grey: return grey & limit;
    default: return c & limit;
  }
}

bool bit_blt(Image& target, const Operation& op) {
  // The low byte of rop4 applies where the mask is 1 and the high byte where it is 0.
  uint8_t fore = uint8_t(op.rop4), back = uint8_t(op.rop4 >> 8);
  // An operand matters when flipping its bit in the ROP index changes the result for either byte.
  // Pattern is index bit 2, source bit 1 and destination bit 0, as built in the combining loop
  // below. With 0xCC, bits 0 and 2 differ, so the source is used; every pair four apart is equal,
  // so the pattern is not.
  auto uses = [&](uint8_t table) {
    for (uint8_t r : {fore, back})
      for (int i = 0; i < 8; ++i)
        if (((r >> i) & 1) != ((r >> (i ^ (table == 0xF0 ? 4 : table == 0xCC ? 2 : 1))) & 1)) return true;
    return false;
  };
  // The mask only matters when the two ROP bytes differ.
  bool use_src = uses(0xCC), use_pat = uses(0xF0), use_mask = fore != back;
  const RECTL& rc = op.rect;
  // Each refusal returns before any write, so a false result leaves the target unchanged.
  if (rc.left >= rc.right || rc.top >= rc.bottom) return false;
  if (use_pat && !op.solid && !op.pattern) return false;
  if (use_mask && !op.mask && !op.implicit_mask) return false;
  if (use_src && !op.source) return false;

  // Pixels that will be drawn, and the source and mask pixels they read.
  std::vector<POINTL> drawn;
  // The drawn set is the rectangle cut to the target's bounds and then to the clip.
  for (LONG y = std::max(rc.top, 0); y < std::min(rc.bottom, target.height); ++y)
    for (LONG x = std::max(rc.left, 0); x < std::min(rc.right, target.width); ++x)
      if (in_clip(op, x, y)) drawn.push_back({x, y});
  // Only the bounding box of the pixels actually drawn must lie inside source and mask. A
  // rectangle hanging off the target therefore needs no source beyond what is drawn, and an empty
  // drawn set skips these checks and returns true without writing.
  if (!drawn.empty()) {
    LONG l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (auto& p : drawn) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    auto covers = [&](const Image* img, POINTL at) {
      // Maps the box corners into the image via the offset from the rectangle's corner: with
      // rc.left = -2, l = 0 and at.x = 5, x0 = 7.
      LONG x0 = at.x + l - rc.left, y0 = at.y + t - rc.top, x1 = at.x + r - rc.left, y1 = at.y + b - rc.top;
      return x0 >= 0 && y0 >= 0 && x1 < img->width && y1 < img->height;
    };
    if (use_src && !covers(op.source, op.source_at)) return false;
    // The implicit mask tiles, so it needs no coverage check.
    if (use_mask && op.mask && !covers(op.mask, op.mask_at)) return false;
  }

  // Destination bits are read from this snapshot, while source reads still go through op.source.
  const Image before = target;
  for (const POINTL& q : drawn) {
    LONG dx = q.x - rc.left, dy = q.y - rc.top;
    uint32_t d = before.at(q.x, q.y), s = 0, p = 0;
    if (use_src) s = translate(op.source_palette, op.target, op.source->at(op.source_at.x + dx, op.source_at.y + dy), target.bpp);
    LONG px = 0, py = 0;
    // Pattern and implicit mask are both tiled from the brush origin.
    if (op.pattern || op.implicit_mask) {
      const Image* tile = op.pattern ? op.pattern : op.implicit_mask;
      px = wrap(q.x - op.brush_origin.x, tile->width);
      py = wrap(q.y - op.brush_origin.y, tile->height);
    }
    // solid_value is used as given, without translation.
    if (use_pat) p = op.solid ? op.solid_value : translate(op.pattern_palette, op.target, op.pattern->at(px, py), target.bpp);
    // Defaults to true so that the low ROP byte applies when no mask is in play.
    bool m = true;
    if (use_mask) {
      if (op.mask) {
        m = op.mask->at(op.mask_at.x + dx, op.mask_at.y + dy) & 1;
      } else {
        LONG mx = wrap(q.x - op.brush_origin.x, op.implicit_mask->width);
        LONG my = wrap(q.y - op.brush_origin.y, op.implicit_mask->height);
        m = op.implicit_mask->at(mx, my) & 1;
      }
    }
    uint8_t rop = m ? fore : back;
    uint32_t out = 0;
    for (int bit = 0; bit < target.bpp; ++bit) {
      // Looks up each bit plane separately. For rop 0xCC with p = 0, s = 1 and d = 0, the index is
      // 2, and bit 2 of 0xCC gives 1. Bits at or above target.bpp are never set.
      int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
      out |= uint32_t((rop >> index) & 1) << bit;
    }
    target.at(q.x, q.y) = out;
  }
  return true;
}

// The half-open y test counts a vertex shared by two edges once and skips horizontal edges
// entirely.
bool inside(const Figures& figures, int64_t x16, int64_t y16, Rule rule) {
  int64_t wind = 0, count = 0;
  for (const auto& f : figures) {
    for (size_t i = 0; i < f.size(); ++i) {
      Fix a = f[i], b = f[(i + 1) % f.size()];
      if (!(std::min(a.y, b.y) <= y16 && y16 < std::max(a.y, b.y))) continue;
      // The crossing x = a.x + (y16 - a.y) (b.x - a.x) / (b.y - a.y) is at or left of x16.
      __int128 dy = b.y - a.y;
      // The crossing test is cross-multiplied to avoid division, and 128-bit products keep it
      // exact. For the edge (0,0) to (32,32) at (16,16): lhs = 16 * 32 = 512 = rhs, so the
      // crossing counts.
      __int128 lhs = __int128(a.x) * dy + __int128(y16 - a.y) * (b.x - a.x), rhs = __int128(x16) * dy;
      // Multiplying through by a negative dy flips the inequality.
      bool left = dy > 0 ? lhs <= rhs : lhs >= rhs;
      if (left) {
        // Edges going down in y add 1 and those going up subtract 1.
        wind += dy > 0 ? 1 : -1;
        ++count;
      }
    }
  }
  return rule == Rule::Winding ? wind != 0 : (count & 1) != 0;
}

Image fill_coverage(const Figures& figures, LONG width, LONG height, Rule rule) {
  Image img{width, height, 1, std::vector<uint32_t>(size_t(width) * height, 0)};
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) img.at(x, y) = inside(figures, 16 * int64_t(x), 16 * int64_t(y), rule);
  return img;
}

namespace {

// Nearest integer to n / d (d > 0), halves going down.
int64_t round_div(__int128 n, __int128 d) {
  // ceil((n - d / 2) / d) with exact halves: ceil((2n - d) / 2d).
  __int128 num = 2 * n - d, den = 2 * d;
  __int128 q = num / den;
  // Division truncates toward zero, so a positive inexact quotient is raised to give the ceiling.
  // For n = 24 and d = 16 the result is 1 (a tie goes down); for n = 25 it is 2; for n = -8 it is
  // -1.
  if (num % den != 0 && num > 0) ++q;
  return int64_t(q);
}

}  // namespace

void cosmetic_segment(Image& coverage, Fix a, Fix b) {
  // Equal spans count as x-major.
  bool x_major = std::llabs(b.x - a.x) >= std::llabs(b.y - a.y);
  int64_t ma = x_major ? a.x : a.y, mb = x_major ? b.x : b.y;  // major axis
  int64_t na = x_major ? a.y : a.x, nb = x_major ? b.y : b.x;  // minor axis
  int64_t s = round_div(ma, 16), e = round_div(mb, 16);
  int64_t step = e > s ? 1 : -1;
  // The end pixel is excluded, and equal rounded ends draw nothing. That also guarantees mb != ma
  // inside the loop.
  for (int64_t m = s; m != e; m += step) {
    // Minor coordinate where the line passes the pixel centre m, in 28.4, as a fraction.
    __int128 den = mb - ma;
    __int128 num = __int128(na) * den + __int128(16 * m - ma) * (nb - na);
    // round_div needs a positive divisor.
    if (den < 0) num = -num, den = -den;
    // Dividing by 16 more converts 28.4 to pixels. For a = (0,0) and b = (64,16), m = 1, 2, 3 give
    // 0.25, 0.5 and 0.75, which round to 0, 0 and 1.
    int64_t n = round_div(num, den * 16);
    int64_t x = x_major ? m : n, y = x_major ? n : m;
    // Pixels off the coverage image are dropped.
    if (x >= 0 && y >= 0 && x < coverage.width && y < coverage.height) coverage.at(LONG(x), LONG(y)) = 1;
  }
}

uint8_t mix_rop3(uint32_t code) {
  static const uint8_t table[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
  // Only the low four bits of the code select an entry.
  return table[code & 0xF];
}

void paint(Image& target, const Image& coverage, const Paint& op) {
  // mix_rop3 keeps four bits, so the background code is bits 8 to 11 of mix.
  uint8_t fore = mix_rop3(op.mix), back = mix_rop3(op.mix >> 8);
  for (LONG y = 0; y < target.height; ++y)
    for (LONG x = 0; x < target.width; ++x) {
      // Coverage is indexed with the target's coordinates, so it must be at least as large as the
      // target.
      if (!coverage.at(x, y)) continue;
      if (op.clip) {
        bool in = false;
        for (const RECTL& r : *op.clip) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        if (!in) continue;
      }
      uint32_t p = op.solid_value;
      if (!op.solid) {
        LONG px = wrap(x - op.brush_origin.x, op.pattern->width), py = wrap(y - op.brush_origin.y, op.pattern->height);
        p = translate(op.pattern_palette, op.target, op.pattern->at(px, py), target.bpp);
      }
      bool fg = true;
      if (!op.solid && op.implicit_mask) {
        LONG mx = wrap(x - op.brush_origin.x, op.implicit_mask->width);
        LONG my = wrap(y - op.brush_origin.y, op.implicit_mask->height);
        fg = op.implicit_mask->at(mx, my) & 1;
      }
      uint8_t rop = fg ? fore : back;
      uint32_t d = target.at(x, y), out = 0;
      for (int bit = 0; bit < target.bpp; ++bit) {
        // Source bit is 0, so only ROP bits 0, 1, 4 and 5 are ever read.
        int index = int((p >> bit) & 1) << 2 | int((d >> bit) & 1);
        out |= uint32_t((rop >> index) & 1) << bit;
      }
      if (target.bpp < 32) out &= (1u << target.bpp) - 1;
      target.at(x, y) = out;
    }
}

}  // namespace model
