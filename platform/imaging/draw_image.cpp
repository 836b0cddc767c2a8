// Scaled drawing of a picture onto a bitmap.
//
// Every destination pixel samples the picture at the point its centre maps to (see
// GdipDrawImageRectRectI in the header). The sampling is separable: a table per destination
// column and one per destination row give the two neighbouring source pixels along that axis
// and the weight of the second in 1/256; source rows are filtered along x once, and each
// destination row is then a vertical step between two filtered rows. The weights are exact for
// the halves and quarters that sizes in ratios of 2 produce, and a drawing at the same size has
// weight 0 everywhere, which makes it an exact copy.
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

// The picture's rows filtered along x for the destination's columns, converted on demand: four
// 16-bit sums per column (blue, green, red, alpha, premultiplied, in 1/256), so that a
// destination row is one vertical step over two of them. The two most recent rows stay, which
// is all a row of bilinear samples needs; when the picture is enlarged vertically, consecutive
// destination rows share them.
class FilteredRows {
 public:
  FilteredRows(const Bitmap& picture, const std::vector<Tap>& columns) : picture_(picture), columns_(columns) {
    first_ = columns.front().a;
    uint32_t end = first_;
    for (const Tap& t : columns) first_ = std::min(first_, t.a), end = std::max(end, t.b + 1);
    width_ = end - first_;
    line_.resize(width_);
    for (auto& s : slots_) s.sums.resize(4 * columns.size());
  }
  struct Row {
    const uint16_t* sums;
    bool opaque;  // every pixel of the picture's row has alpha 255
  };
  Row row(uint32_t y) {
    for (auto& s : slots_)
      if (s.y == int64_t(y)) return Row{s.sums.data(), s.opaque};
    Slot& s = slots_[next_];
    next_ ^= 1;
    PixelView to{reinterpret_cast<uint8_t*>(line_.data()), 0, PixelFormat32bppARGB, nullptr};
    copy_pixels(picture_.view(), first_, y, to, 0, 0, width_, 1);
    uint32_t alpha = 0xff;
    for (ARGB c : line_) alpha &= c >> 24;
    s.opaque = alpha == 0xff;
    if (!s.opaque) premultiply(line_.data(), width_);
    uint16_t* out = s.sums.data();
    for (const Tap& t : columns_) {
      ARGB a = line_[t.a - first_], b = line_[t.b - first_];
      for (int shift = 0; shift < 32; shift += 8)
        *out++ = uint16_t(((a >> shift) & 0xff) * (256 - t.wb) + ((b >> shift) & 0xff) * t.wb);
    }
    s.y = y;
    return Row{s.sums.data(), s.opaque};
  }

 private:
  struct Slot {
    int64_t y = -1;
    bool opaque = false;
    std::vector<uint16_t> sums;
  };
  const Bitmap& picture_;
  const std::vector<Tap>& columns_;
  uint32_t first_ = 0, width_ = 0;
  std::vector<ARGB> line_;
  Slot slots_[2];
  int next_ = 0;
};

// One destination row of premultiplied samples: the vertical step between two filtered rows.
void vertical_step(const uint16_t* top, const uint16_t* bottom, uint32_t wy, size_t width, ARGB* out) {
  for (size_t i = 0; i < width; ++i) {
    ARGB c = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t v = (uint32_t(top[4 * i + k]) * (256 - wy) + uint32_t(bottom[4 * i + k]) * wy + 32768) >> 16;
      c |= v << (8 * k);
    }
    out[i] = c;
  }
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
  const auto columns = axis_taps(x0, x1 - x0, dx, dw, sx, sw, source.width, nearest);
  const auto rows = axis_taps(y0, y1 - y0, dy, dh, sy, sh, source.height, nearest);
  FilteredRows picture(source, columns);

  const auto width = uint32_t(x1 - x0);
  std::vector<ARGB> samples(width), line(width);
  const bool copy = g.compositing == Gdiplus::CompositingModeSourceCopy;
  for (int64_t y = y0; y < y1; ++y) {
    const Tap& ty = rows[size_t(y - y0)];
    const FilteredRows::Row top = picture.row(ty.a);
    const FilteredRows::Row bottom = picture.row(ty.b);
    vertical_step(top.sums, bottom.sums, ty.wb, width, samples.data());
    const ARGB* result = samples.data();
    if (top.opaque && bottom.opaque) {
      // Opaque samples replace the target in either mode.
    } else if (copy) {
      for (uint32_t i = 0; i < width; ++i) {
        uint32_t s = samples[i];
        line[i] = unpremultiply(s >> 24, (s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff);
      }
      result = line.data();
    } else {
      PixelView to{reinterpret_cast<uint8_t*>(line.data()), 0, PixelFormat32bppARGB, nullptr};
      copy_pixels(target.view(), uint32_t(x0), uint32_t(y), to, 0, 0, width, 1);
      for (uint32_t i = 0; i < width; ++i) line[i] = over(samples[i], line[i]);
      result = line.data();
    }
    PixelView from{reinterpret_cast<uint8_t*>(const_cast<ARGB*>(result)), 0, PixelFormat32bppARGB, nullptr};
    copy_pixels(from, 0, 0, target.view(), uint32_t(x0), uint32_t(y), width, 1);
  }
  return Gdiplus::Ok;
}

}  // namespace platform::imaging
