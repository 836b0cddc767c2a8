// Threshold matrices of the module's screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dither {

enum class Screen { BlueNoise, Bayer };

// Dot order of a square matrix: a permutation of 0 .. side*side - 1 stored row by row. The pixel
// of order k receives a dot once more than k pixels of every (side x side) cell carry one.
std::vector<uint32_t> bayer_order(int side);
std::vector<uint32_t> void_and_cluster_order(int side);

// A screen ready to use. Row r's thresholds start at row(r) and run on for side + 32 bytes: the
// row followed by its first 32 entries again (wrapping for small sides), so that 16 or 32
// thresholds for page columns c onwards can be read at row(r) + (c mod side) in one load.
class ThresholdMatrix {
 public:
  ThresholdMatrix(int side, const std::vector<uint32_t>& order);

  int side() const { return side_; }
  const uint8_t* row(int r) const { return extended_.data() + static_cast<size_t>(r) * stride(); }
  // The plain side x side matrix, row by row.
  const uint8_t* plain() const { return plain_.data(); }

 private:
  size_t stride() const { return static_cast<size_t>(side_) + 32; }

  int side_;
  std::vector<uint8_t> plain_;
  std::vector<uint8_t> extended_;
};

// The threshold for dot order k of n: 255 - floor(k * 255 / n). The pixels with t > g are those
// with k < (255 - g) * n / 255, that is ceil((255 - g) * n / 255) of them, which is within one
// pixel of the exact share; thresholds run from 255 down to 1 for n >= 256, so g = 255 gives no
// dot and g = 0 a dot on every pixel.
constexpr uint8_t threshold_of_order(uint32_t k, uint32_t n) {
  return static_cast<uint8_t>(255 - (static_cast<uint64_t>(k) * 255) / n);
}

// The module's matrices, built on first use (thread-safe) and kept until the module unloads.
// side is 16, 32 or 64.
const ThresholdMatrix& screen_matrix(Screen screen, int side);

}  // namespace dither
