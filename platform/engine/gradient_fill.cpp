// EngGradientFill: rectangles shaded from left to right (GRADIENT_FILL_RECT_H) or top to bottom
// (GRADIENT_FILL_RECT_V), and Gouraud-shaded triangles.
//
// Vertex colours are 16 bits a channel; a pixel's 8-bit channel is the interpolated 16-bit value
// shifted right by 8. Rectangles: column x of a horizontal gradient between vertices a and b gets
// c_a + (c_b - c_a) (x - x_a) / (x_b - x_a), rounded down, over the columns [min x, max x) and
// the rows [min y, max y); vertical gradients likewise by rows. Triangles: a pixel belongs to a
// triangle when its centre lies inside, or on a top or left edge, and gets the barycentric mix
// of the three colours, rounded down. Vertex alpha is not used. Triangle vertices must lie
// within +-2^27 pixels.
//
// Colours become pixels through the translation object when it is one of the engine's, else by
// the target's format (1-bit black and white, 8-bit grey, 24 and 32-bit colour; other formats
// need a translation object). Where the target cannot hold the tones they are halftoned with
// the engine's ordered screen (halftone.h), its entry (0, 0) on the dither origin (the target's
// (0, 0) without one):
//  - 1-bit targets: the grey of the colour is screened to black or white.
//  - 4 and 8-bit targets with a palette: a colour the palette holds is drawn as itself; any
//    other is screened channel by channel between the two nearest levels of the largest even
//    colour cube (2 to 6 levels a channel) the palette holds in full. A palette without even
//    the eight corners of the cube gets the nearest entry.
// A grey or colour band keeps its smooth levels.
//
// Rectangles take a fast path: a column's (horizontal) or a row's (vertical) colour is worked out
// once, and screened rows repeat every 16 rows (horizontal) or every 16 columns (vertical). The
// general per-pixel path, which triangles always take, gives the same pixels and is what the
// tests hold the fast path to.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/engine/formats.h"
#include "platform/engine/halftone.h"
#include "platform/engine/objects.h"
#include "platform/engine/scaling.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

constexpr int64_t kMaxCoordinate = int64_t(1) << 27;

// What one colour becomes on the target: a pixel value, or, when screened, for each channel the
// lower cube level and the cover that lifts it to the next one.
struct Shade {
  bool screened = false;
  uint32_t value = 0;
  uint8_t base[3] = {};
  uint16_t cover[3] = {};
};

// Colours to pixel values of one target, screened where the target needs it.
class Toner {
 public:
  bool setup(const SurfaceView& trg, const XLATEOBJ* pxlo) {
    bpp_ = trg.bpp;
    if (!(encoder_ = find_xlate(pxlo))) {
      if (bpp_ != 1 && bpp_ != 8 && bpp_ != 24 && bpp_ != 32) return false;
      by_format_.target = bpp_ == 1 ? TargetKind::Mono : bpp_ == 8 ? TargetKind::Grey : TargetKind::Rgb;
      encoder_ = &by_format_;
    }
    if (bpp_ == 1) {
      mode_ = Mode::Grey;
      levels_ = 2, channels_ = 1;
      cube_ = {encode(0), encode(0xFFFFFF)};
    } else if ((bpp_ == 4 || bpp_ == 8) && encoder_->target == TargetKind::Palette) {
      mode_ = Mode::Palette;
      channels_ = 3;
      choose_cube();
    }
    return true;
  }

  Shade shade(ULONG colour) const {
    Shade s;
    if (mode_ == Mode::Grey) return screened(s, &colour, true);
    s.value = encode(colour);
    if (mode_ != Mode::Palette || holds(s.value, colour) || levels_ < 2) return s;
    return screened(s, &colour, false);
  }

  // The pixel of a shade under screen entry e.
  uint32_t pixel(const Shade& s, uint8_t e) const {
    if (!s.screened) return s.value;
    size_t index = 0;
    for (int c = channels_ - 1; c >= 0; --c) index = index * size_t(levels_) + s.base[c] + (s.cover[c] > e);
    return cube_[index];
  }

 private:
  enum class Mode { Smooth, Grey, Palette };

  uint32_t encode(ULONG colour) const { return encoder_->encode(colour) & format_value_mask(bpp_); }

  bool holds(uint32_t index, ULONG colour) const {
    const auto& p = encoder_->target_palette;
    return index < p.size() && (p[index] & 0xFFFFFF) == (colour & 0xFFFFFF);
  }

  // Level k of n as an 8-bit channel value.
  static uint32_t cube_level(int k, int n) { return uint32_t((k * 255 + (n - 1) / 2) / (n - 1)); }

  // The largest n-level cube whose every colour the palette holds.
  void choose_cube() {
    for (int n = 6; n >= 2; --n) {
      std::vector<uint32_t> values;
      bool all = true;
      for (int b = 0; b < n && all; ++b)
        for (int g = 0; g < n && all; ++g)
          for (int r = 0; r < n && all; ++r) {
            ULONG colour = cube_level(r, n) | cube_level(g, n) << 8 | cube_level(b, n) << 16;
            uint32_t v = encode(colour);
            all = holds(v, colour);
            values.push_back(v);
          }
      if (all) {
        levels_ = n;
        cube_ = std::move(values);
        return;
      }
    }
    levels_ = 0;
  }

  // Each channel (or the grey) between two neighbouring cube levels: position p = v (n - 1) / 255
  // has the lower level floor(p), and its fraction becomes the cover of the upper one.
  Shade& screened(Shade& s, const ULONG* colour, bool grey) const {
    s.screened = true;
    for (int c = 0; c < channels_; ++c) {
      uint32_t v = grey ? grey_of(*colour) : (*colour >> (8 * c)) & 0xFF;
      uint32_t p = v * uint32_t(levels_ - 1);
      s.base[c] = uint8_t(p / 255);
      s.cover[c] = uint16_t(screen_cover(p % 255));
      if (s.base[c] == levels_ - 1) s.base[c] = uint8_t(levels_ - 2), s.cover[c] = 256;
    }
    return s;
  }

  int bpp_ = 0;
  Mode mode_ = Mode::Smooth;
  XlateImpl by_format_;
  const XlateImpl* encoder_ = nullptr;
  int levels_ = 0, channels_ = 0;
  std::vector<uint32_t> cube_;  // pixel values of the cube's colours, red varying fastest
};

int64_t channel(const TRIVERTEX& v, int c) { return c == 0 ? v.Red : c == 1 ? v.Green : v.Blue; }

ULONG colour_of(const int64_t c[3]) {
  return ULONG(c[0] >> 8) | ULONG(c[1] >> 8) << 8 | ULONG(c[2] >> 8) << 16;
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Painter {
  SurfaceView trg;
  const CLIPOBJ* clip = nullptr;
  RECTL extents{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Toner toner;
  ScreenPhase screen;
  std::vector<uint8_t> row, inside;

  std::vector<RECTL> pieces(const RECTL& area) const {
    return visible_rectangles(intersect(area, extents), trg, clip);
  }

  // The general path: colour(x, y, c) answers whether pixel (x, y) is drawn and fills c with
  // its 16-bit channels.
  template <class Colour>
  void paint(const RECTL& area, Colour colour) {
    for (const RECTL& p : pieces(area)) {
      LONG n = p.right - p.left;
      row.assign(size_t((int64_t(n) * trg.bpp + 7) / 8) + 8, 0);
      for (LONG y = p.top; y < p.bottom; ++y) {
        inside.assign(size_t(n) / 8 + 2, 0);
        for (LONG k = 0; k < n; ++k) {
          int64_t c[3];
          if (!colour(p.left + k, y, c)) continue;
          inside[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
          write_pixel(row.data(), trg.bpp, k, toner.pixel(toner.shade(colour_of(c)), screen.at(p.left + k, y)));
        }
        store_row(trg, y, p.left, n, row.data(), inside.data());
      }
    }
  }
};

// The 8-bit colour at position t of a rectangle's axis.
struct AxisRamp {
  const TRIVERTEX &a, &b;
  int64_t from, span;
  ULONG at(int64_t t) const {
    int64_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = channel(a, k) + floor_div((channel(b, k) - channel(a, k)) * (t - from), span);
    return colour_of(c);
  }
};

void fill_rect_general(Painter& painter, const RECTL& area, const AxisRamp& ramp, bool horizontal) {
  painter.paint(area, [&](LONG x, LONG y, int64_t c[3]) {
    ULONG colour = ramp.at(horizontal ? x : y);
    for (int k = 0; k < 3; ++k) c[k] = int64_t((colour >> (8 * k)) & 0xFF) << 8;
    return true;
  });
}

// Horizontal: one shade a column; the row of pixels depends only on the screen row, so at most
// 16 distinct rows are made, and a smooth target needs one.
void fill_rect_h(Painter& painter, const std::vector<RECTL>& pieces, const AxisRamp& ramp) {
  const RECTL b = bounds_of(pieces);
  const LONG w = b.right - b.left;
  std::vector<Shade> shades(static_cast<size_t>(w));
  bool screened = false;
  for (LONG k = 0; k < w; ++k) screened |= (shades[size_t(k)] = painter.toner.shade(ramp.at(b.left + k))).screened;
  const size_t stride = size_t((int64_t(w) * painter.trg.bpp + 7) / 8) + 8;
  std::array<std::vector<uint8_t>, kScreenSide> rows;
  std::array<const uint8_t*, kScreenSide> made{};
  auto row_for = [&](LONG y) -> const uint8_t* {
    const uint8_t* e = painter.screen.row(y);
    size_t slot = screened ? size_t(painter.screen.row_index(y)) : 0;
    if (made[slot]) return made[slot];
    rows[slot].assign(stride, 0);
    for (LONG k = 0; k < w; ++k)
      write_pixel(rows[slot].data(), painter.trg.bpp, k,
                  painter.toner.pixel(shades[size_t(k)], e[painter.screen.column(b.left + k)]));
    return made[slot] = rows[slot].data();
  };
  const int bpp = painter.trg.bpp;
  for (const RECTL& p : pieces) {
    LONG n = p.right - p.left, skip = p.left - b.left;
    for (LONG y = p.top; y < p.bottom; ++y) {
      const uint8_t* r = row_for(y);
      if ((int64_t(skip) * bpp) % 8 == 0) {
        store_row(painter.trg, y, p.left, n, r + int64_t(skip) * bpp / 8, nullptr);
      } else {
        painter.row.assign(size_t((int64_t(n) * bpp + 7) / 8) + 8, 0);
        copy_bits(painter.row.data(), 0, r, int64_t(skip) * bpp, int64_t(n) * bpp);
        store_row(painter.trg, y, p.left, n, painter.row.data(), nullptr);
      }
    }
  }
}

// Vertical: one shade a row; a screened row repeats every 16 columns of the target.
void fill_rect_v(Painter& painter, const std::vector<RECTL>& pieces, const AxisRamp& ramp) {
  const int bpp = painter.trg.bpp;
  for (const RECTL& p : pieces) {
    LONG n = p.right - p.left;
    for (LONG y = p.top; y < p.bottom; ++y) {
      Shade s = painter.toner.shade(ramp.at(y));
      const uint8_t* e = painter.screen.row(y);
      // Sixteen pixels fill whole bytes in every format: the first period is written pixel by
      // pixel and then doubled along the row.
      const size_t bytes = size_t((int64_t(n) * bpp + 7) / 8), period = size_t(kScreenSide * bpp / 8);
      painter.row.resize(std::max(bytes, period) + 8);
      uint8_t* r = painter.row.data();
      for (int k = 0; k < kScreenSide; ++k) write_pixel(r, bpp, k, painter.toner.pixel(s, e[painter.screen.column(p.left + k)]));
      for (size_t have = period; have < bytes; have *= 2) std::memcpy(r + have, r, std::min(have, bytes - have));
      store_row(painter.trg, y, p.left, n, r, nullptr);
    }
  }
}

void fill_rect(Painter& painter, const TRIVERTEX& a, const TRIVERTEX& b, bool horizontal) {
  RECTL area{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  AxisRamp ramp{a, b, horizontal ? a.x : a.y, horizontal ? int64_t(b.x) - a.x : int64_t(b.y) - a.y};
  if (ramp.span == 0) return;
  if (!fast_paths_enabled()) return fill_rect_general(painter, area, ramp, horizontal);
  std::vector<RECTL> pieces = painter.pieces(area);
  if (pieces.empty()) return;
  if (horizontal) fill_rect_h(painter, pieces, ramp);
  else fill_rect_v(painter, pieces, ramp);
}

// Edge function of p against the edge a -> b, in doubled coordinates (pixel centres are odd).
int64_t edge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void fill_triangle(Painter& painter, const TRIVERTEX* v0, const TRIVERTEX* v1, const TRIVERTEX* v2) {
  int64_t area2 = edge(2 * v0->x, 2 * v0->y, 2 * v1->x, 2 * v1->y, 2 * v2->x, 2 * v2->y);
  if (area2 == 0) return;
  if (area2 < 0) std::swap(v1, v2), area2 = -area2;
  const TRIVERTEX* v[3] = {v0, v1, v2};
  // Edge k runs from v[k+1] to v[k+2] and weighs v[k]. A centre on an edge counts for top and
  // left edges only, so triangles sharing an edge never both draw a pixel.
  bool top_left[3];
  for (int k = 0; k < 3; ++k) {
    int64_t dx = v[(k + 2) % 3]->x - int64_t(v[(k + 1) % 3]->x), dy = v[(k + 2) % 3]->y - int64_t(v[(k + 1) % 3]->y);
    top_left[k] = (dy == 0 && dx > 0) || dy < 0;
  }
  RECTL area{std::min({v0->x, v1->x, v2->x}), std::min({v0->y, v1->y, v2->y}),
             std::max({v0->x, v1->x, v2->x}), std::max({v0->y, v1->y, v2->y})};
  painter.paint(area, [&](LONG x, LONG y, int64_t c[3]) {
    int64_t w[3];
    for (int k = 0; k < 3; ++k) {
      const TRIVERTEX *a = v[(k + 1) % 3], *b = v[(k + 2) % 3];
      w[k] = edge(2 * a->x, 2 * a->y, 2 * b->x, 2 * b->y, 2 * int64_t(x) + 1, 2 * int64_t(y) + 1);
      if (w[k] < 0 || (w[k] == 0 && !top_left[k])) return false;
    }
    for (int k = 0; k < 3; ++k) {
      __int128 sum = 0;
      for (int i = 0; i < 3; ++i) sum += __int128(w[i]) * channel(*v[i], k);
      c[k] = int64_t(sum / area2);
    }
    return true;
  });
}

BOOL gradient_fill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                   PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  Painter painter;
  if (!view_surface(psoDest, painter.trg) || !pVertex || nVertex == 0 || (nMesh && !pMesh) ||
      ulMode > GRADIENT_FILL_TRIANGLE)
    return FALSE;
  painter.clip = pco;
  if (prclExtents) painter.extents = *prclExtents;
  if (!painter.toner.setup(painter.trg, pxlo)) return FALSE;
  painter.screen = ScreenPhase(pptlDitherOrg ? *pptlDitherOrg : POINTL{0, 0});
  // Every index and coordinate is checked before anything is drawn.
  if (ulMode == GRADIENT_FILL_TRIANGLE) {
    for (ULONG i = 0; i < nVertex; ++i)
      if (std::abs(int64_t(pVertex[i].x)) > kMaxCoordinate || std::abs(int64_t(pVertex[i].y)) > kMaxCoordinate)
        return FALSE;
    auto* mesh = static_cast<const GRADIENT_TRIANGLE*>(pMesh);
    for (ULONG m = 0; m < nMesh; ++m)
      if (mesh[m].Vertex1 >= nVertex || mesh[m].Vertex2 >= nVertex || mesh[m].Vertex3 >= nVertex) return FALSE;
    for (ULONG m = 0; m < nMesh; ++m)
      fill_triangle(painter, &pVertex[mesh[m].Vertex1], &pVertex[mesh[m].Vertex2], &pVertex[mesh[m].Vertex3]);
    return TRUE;
  }
  auto* mesh = static_cast<const GRADIENT_RECT*>(pMesh);
  for (ULONG m = 0; m < nMesh; ++m)
    if (mesh[m].UpperLeft >= nVertex || mesh[m].LowerRight >= nVertex) return FALSE;
  for (ULONG m = 0; m < nMesh; ++m)
    fill_rect(painter, pVertex[mesh[m].UpperLeft], pVertex[mesh[m].LowerRight], ulMode == GRADIENT_FILL_RECT_H);
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                     POINTL* pptlDitherOrg, ULONG ulMode) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngGradientFill"))
    ok = gradient_fill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
  if (platform::testing::call_log_active())
    log_scaled_call("EngGradientFill", nullptr, nullptr, pco, pxlo, prclExtents, nullptr, ulMode, nullptr, 0, ok);
  return ok;
}
