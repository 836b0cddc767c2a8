// The Bayer order and the module's matrix cache.

#include "screens.h"

namespace dither {

// Recursive ordered matrix: the order of side 2s is built from the order O of side s as
//   [4 O + 0, 4 O + 2]
//   [4 O + 3, 4 O + 1]
// so that every new quarter of the dots falls between those already placed.
std::vector<uint32_t> bayer_order(int side) {
  std::vector<uint32_t> order{0};
  for (int s = 1; s < side; s *= 2) {
    std::vector<uint32_t> next(static_cast<size_t>(4) * s * s);
    const int n = 2 * s;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        static constexpr uint32_t kQuarter[2][2] = {{0, 2}, {3, 1}};
        next[static_cast<size_t>(y) * n + x] =
            4 * order[static_cast<size_t>(y % s) * s + x % s] + kQuarter[y / s][x / s];
      }
    }
    order.swap(next);
  }
  return order;
}

ThresholdMatrix::ThresholdMatrix(int side, const std::vector<uint32_t>& order)
    : side_(side), plain_(order.size()), extended_(static_cast<size_t>(side) * (side + 32)) {
  const uint32_t n = static_cast<uint32_t>(order.size());
  for (size_t i = 0; i < order.size(); ++i) plain_[i] = threshold_of_order(order[i], n);
  for (int r = 0; r < side; ++r) {
    uint8_t* out = extended_.data() + static_cast<size_t>(r) * stride();
    const uint8_t* in = plain_.data() + static_cast<size_t>(r) * side;
    for (int c = 0; c < side + 32; ++c) out[c] = in[c % side];
  }
}

namespace {

template <Screen kind, int side>
const ThresholdMatrix& cached() {
  static const ThresholdMatrix matrix(
      side, kind == Screen::Bayer ? bayer_order(side) : void_and_cluster_order(side));
  return matrix;
}

template <Screen kind>
const ThresholdMatrix& cached(int side) {
  switch (side) {
    case 16: return cached<kind, 16>();
    case 32: return cached<kind, 32>();
    default: return cached<kind, 64>();
  }
}

}  // namespace

const ThresholdMatrix& screen_matrix(Screen screen, int side) {
  return screen == Screen::Bayer ? cached<Screen::Bayer>(side) : cached<Screen::BlueNoise>(side);
}

}  // namespace dither
