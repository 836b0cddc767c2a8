// Scaled drawing of a picture onto a bitmap.
//
// Every destination pixel samples the picture at the point its centre maps to (see
// GdipDrawImageRectRectI in the header). The sampling is separable: a table per destination
// column and one per destination row give the two neighbouring source pixels along that axis
// and the weight of the second in 1/256, so a pixel costs four reads and no division. The
// weights are exact for the halves and quarters that sizes in ratios of 2 produce, and a drawing
// at the same size has weight 0 everywhere, which makes it an exact copy.
//
// Colour is premultiplied by alpha while it is filtered, so a transparent pixel's colour never
// bleeds into its neighbours, and the result goes over the target by the source-over rule
// out = src + dst * (255 - src alpha) / 255 on premultiplied channels, rounded.
#include "platform/imaging/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::imaging {
namespace {

struct Tap {
  uint32_t a, b;  // source pixels along the axis
  uint32_t wb;    // weight of b in 1/256; a has 256 - wb
};

// x * y / 255, rounded, for bytes.
inline uint32_t mul255(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Taps for `count` destination pixels from `first`, of a destination span (d0, dn) drawn from
// the source span (s0, sn) of a picture `size` pixels long.
std::vector<Tap> axis_taps(int64_t first, int64_t count, int64_t d0, int64_t dn, int64_t s0,
                           int64_t sn, uint32_t size, bool nearest) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  const double scale = double(sn) / double(dn);
  const int64_t last = int64_t(size) - 1;
  for (int64_t i = 0; i < count; ++i) {
    double centre = double(s0) + (double(first + i - d0) + 0.5) * scale;
    if (nearest) {
      auto p = uint32_t(std::clamp<int64_t>(int64_t(std::floor(centre)), s0, s0 + sn - 1));
      taps[size_t(i)] = Tap{p, p, 0};
      continue;
    }
    // Between the pixel centres at p + 0.5 and p + 1.5; the picture's edge pixels repeat.
    double pos = centre - 0.5, floor_pos = std::floor(pos);
    auto p = int64_t(floor_pos);
    auto wb = uint32_t(std::lround((pos - floor_pos) * 256));
    if (wb == 256) ++p, wb = 0;
    taps[size_t(i)] = Tap{uint32_t(std::clamp<int64_t>(p, 0, last)), uint32_t(std::clamp<int64_t>(p + 1, 0, last)), wb};
  }
  return taps;
}

void premultiply(ARGB* line, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = line[i], a = c >> 24;
    if (a == 255) continue;
    line[i] = a << 24 | mul255((c >> 16) & 0xff, a) << 16 | mul255((c >> 8) & 0xff, a) << 8 | mul255(c & 0xff, a);
  }
}

// Back from premultiplied colour; a pixel of alpha 0 is transparent black.
ARGB unpremultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return 0xff000000u | r << 16 | g << 8 | b;
  if (a == 0) return 0;
  auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | div(r) << 16 | div(g) << 8 | div(b);
}

// Premultiplied rows of the picture, columns [first, first + width), converted on demand; the
// two most recent stay, which is all that a row of bilinear samples needs.
class SourceRows {
 public:
  SourceRows(const Bitmap& picture, uint32_t first, uint32_t width)
      : picture_(picture), first_(first), width_(width) {
    for (auto& s : slots_) s.pixels.resize(width);
  }
  const ARGB* row(uint32_t y) {
    for (auto& s : slots_)
      if (s.y == int64_t(y)) return s.pixels.data();
    Slot& s = slots_[next_];
    next_ ^= 1;
    PixelView to{reinterpret_cast<uint8_t*>(s.pixels.data()), 0, PixelFormat32bppARGB, nullptr};
    copy_pixels(picture_.view(), first_, y, to, 0, 0, width_, 1);
    premultiply(s.pixels.data(), width_);
    s.y = y;
    return s.pixels.data();
  }

 private:
  struct Slot {
    int64_t y = -1;
    std::vector<ARGB> pixels;
  };
  const Bitmap& picture_;
  uint32_t first_, width_;
  Slot slots_[2];
  int next_ = 0;
};

// One premultiplied sample from two source rows.
inline uint32_t sample(const ARGB* top, const ARGB* bottom, const Tap& tx, uint32_t wy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto channel = [shift](ARGB c) { return (c >> shift) & 0xff; };
    uint32_t t = channel(top[tx.a]) * (256 - tx.wb) + channel(top[tx.b]) * tx.wb;
    uint32_t b = channel(bottom[tx.a]) * (256 - tx.wb) + channel(bottom[tx.b]) * tx.wb;
    out |= ((t * (256 - wy) + b * wy + 32768) >> 16) << shift;
  }
  return out;
}

// Source-over of a premultiplied sample onto a straight-alpha target pixel.
inline ARGB over(uint32_t s, ARGB d) {
  uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (sa == 0) return d;
  uint32_t ia = 255 - sa, da = d >> 24;
  auto ch = [](uint32_t c, int shift) { return (c >> shift) & 0xff; };
  uint32_t a = sa + mul255(da, ia);
  uint32_t r = ch(s, 16) + mul255(mul255(ch(d, 16), da), ia);
  uint32_t g = ch(s, 8) + mul255(mul255(ch(d, 8), da), ia);
  uint32_t b = ch(s, 0) + mul255(mul255(ch(d, 0), da), ia);
  return unpremultiply(a, std::min(r, a), std::min(g, a), std::min(b, a));
}

}  // namespace

Gdiplus::Status draw_scaled(const Graphics& g, Bitmap& target, const Bitmap& source, int64_t dx,
                            int64_t dy, int64_t dw, int64_t dh, int64_t sx, int64_t sy, int64_t sw,
                            int64_t sh) {
  // Only the part of the destination on the bitmap is drawn.
  int64_t x0 = std::max<int64_t>(dx, 0), x1 = std::min<int64_t>(dx + dw, target.width);
  int64_t y0 = std::max<int64_t>(dy, 0), y1 = std::min<int64_t>(dy + dh, target.height);
  if (x0 >= x1 || y0 >= y1) return Gdiplus::Ok;
  const bool nearest = g.interpolation == Gdiplus::InterpolationModeNearestNeighbor;
  auto columns = axis_taps(x0, x1 - x0, dx, dw, sx, sw, source.width, nearest);
  auto rows = axis_taps(y0, y1 - y0, dy, dh, sy, sh, source.height, nearest);

  uint32_t first = columns.front().a, end = first;
  for (const Tap& t : columns) first = std::min(first, t.a), end = std::max(end, t.b + 1);
  for (Tap& t : columns) t.a -= first, t.b -= first;
  SourceRows picture(source, first, end - first);

  const auto width = uint32_t(x1 - x0);
  std::vector<ARGB> line(width);
  PixelView line_view{reinterpret_cast<uint8_t*>(line.data()), 0, PixelFormat32bppARGB, nullptr};
  const bool copy = g.compositing == Gdiplus::CompositingModeSourceCopy;
  for (int64_t y = y0; y < y1; ++y) {
    const Tap& ty = rows[size_t(y - y0)];
    const ARGB* top = picture.row(ty.a);
    const ARGB* bottom = picture.row(ty.b);
    if (!copy) copy_pixels(target.view(), uint32_t(x0), uint32_t(y), line_view, 0, 0, width, 1);
    for (uint32_t i = 0; i < width; ++i) {
      uint32_t s = sample(top, bottom, columns[i], ty.wb);
      line[i] = copy ? unpremultiply(s >> 24, (s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff) : over(s, line[i]);
    }
    copy_pixels(line_view, 0, 0, target.view(), uint32_t(x0), uint32_t(y), width, 1);
  }
  return Gdiplus::Ok;
}

}  // namespace platform::imaging
