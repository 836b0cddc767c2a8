// The engine's own ordered screen, for the operations that must show tones a target cannot hold:
// gradient fills onto 1-bit and palette targets, smoothing stretches and blends onto 1-bit
// targets.
//
// The screen is the 16 x 16 recursive ordered (Bayer) matrix: a dispersed-dot screen, so at
// printer resolutions the dots stay below what the eye resolves and a tone needs no more than
// one matrix to be shown to within one pixel in 256. Entry e(i, j) in 0..255 is built by
//   e_1 = [0],   e_2n(i, j) = 4 e_n(i mod n, j mod n) + b(i div n, j div n),  b = [[0, 2], [3, 1]],
// and computed at compile time below.
//
// Tones. A level v (0 dark .. 255 light) becomes a cover s(v) = (256 v + 127) div 255 in 0..256,
// and a pixel is light where s(v) > e. Every matrix then holds exactly s(v) light pixels: 0 is
// all dark, 255 all light, and the light share of any level is v / 255 to within 1/512.
//
// Phase. The matrix's entry (0, 0) lies on the target pixel `origin` and repeats every 16 pixels
// both ways, so callers that pass the same page point on every band get dots that run on
// across bands.
#pragma once

#include <array>
#include <cstdint>

#include <win/windef.h>

namespace engine {

constexpr int kScreenSide = 16;

using ScreenMatrix = std::array<std::array<uint8_t, kScreenSide>, kScreenSide>;

constexpr ScreenMatrix make_ordered_screen() {
  ScreenMatrix m{};
  constexpr uint8_t b[2][2] = {{0, 2}, {3, 1}};
  for (int n = 1; n < kScreenSide; n *= 2)
    for (int i = 2 * n - 1; i >= 0; --i)
      for (int j = 2 * n - 1; j >= 0; --j) m[i][j] = uint8_t(4 * m[i % n][j % n] + b[i / n][j / n]);
  return m;
}

inline constexpr ScreenMatrix kOrderedScreen = make_ordered_screen();

// The cover of a level: how many entries of the matrix show it light.
constexpr uint32_t screen_cover(uint32_t level) { return (level * 256 + 127) / 255; }

// The screen as seen from one target: its entries by target row and column.
class ScreenPhase {
 public:
  ScreenPhase() = default;
  explicit ScreenPhase(POINTL origin) : x_(origin.x), y_(origin.y) {}

  // The matrix row over target row y, and its number.
  int row_index(LONG y) const { return wrap(int64_t(y) - y_); }
  const uint8_t* row(LONG y) const { return kOrderedScreen[size_t(row_index(y))].data(); }
  // Matrix column of target column x.
  int column(LONG x) const { return wrap(int64_t(x) - x_); }
  // The entry over target pixel (x, y).
  uint8_t at(LONG x, LONG y) const { return row(y)[column(x)]; }
  // Whether a level shows light at target pixel (x, y).
  bool light(uint32_t level, LONG x, LONG y) const { return screen_cover(level) > at(x, y); }

 private:
  static int wrap(int64_t v) { return int(v & (kScreenSide - 1)); }  // floor modulo: the side is a power of 2
  int64_t x_ = 0, y_ = 0;
};

}  // namespace engine
