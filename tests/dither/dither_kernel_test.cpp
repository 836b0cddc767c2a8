// The module's own parts: the screen generators and the vector kernel against the portable one.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "screening.h"
#include "screens.h"

namespace {

TEST(DitherOrders, EveryGeneratorGivesEachPixelItsOwnPlace) {
  // For each side, both generators must return a permutation of 0 .. side*side - 1: once sorted it
  // equals the iota sequence, so no rank repeats or is missing.
  for (int side : {16, 32, 64}) {
    for (auto generate : {dither::bayer_order, dither::void_and_cluster_order}) {
      std::vector<uint32_t> order = generate(side);
      ASSERT_EQ(order.size(), static_cast<size_t>(side * side));
      std::sort(order.begin(), order.end());
      std::vector<uint32_t> expected(order.size());
      std::iota(expected.begin(), expected.end(), 0u);
      EXPECT_EQ(order, expected) << "side " << side;
    }
  }
}

TEST(DitherOrders, BayerOrderOfTwoIsTheClassicQuad) {
  // The argument is the side, 4, giving 16 ranks in row order: the familiar 4 x 4 Bayer matrix
  // built from the 2 x 2 quad.
  const std::vector<uint32_t> four = dither::bayer_order(4);
  EXPECT_EQ(four, (std::vector<uint32_t>{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5}));
}

// Turns the portable kernels on for its lifetime and always back off when destroyed, so later
// tests run the vector path.
struct PortableScope {
  explicit PortableScope(bool on) { dither::use_portable_kernels(on); }
  ~PortableScope() { dither::use_portable_kernels(false); }
};

TEST(DitherKernel, VectorAndPortablePathsWriteTheSameBits) {
  // A fresh seed on each run, shown through SCOPED_TRACE so a failing run can be repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 3000; ++round) {
    // The side is 16, 32 or 64.
    const int side = 16 << (rng() % 3);
    const dither::ThresholdMatrix& matrix =
        dither::screen_matrix(rng() % 2 ? dither::Screen::Bayer : dither::Screen::BlueNoise, side);
    const int x0 = static_cast<int>(rng() % 20), x1 = x0 + static_cast<int>(rng() % 90);
    const int t0 = static_cast<int>(rng() % side);
    const bool dot_is_zero = rng() % 2;
    std::vector<uint8_t> grey(static_cast<size_t>(x1 - x0) + 1);
    for (auto& g : grey) g = static_cast<uint8_t>(rng());
    std::vector<uint8_t> fast(static_cast<size_t>(x1 / 8 + 4)), slow;
    for (auto& b : fast) b = static_cast<uint8_t>(rng());
    // Both outputs start as the same random bytes, so any bit that one path writes or leaves
    // differently is caught by the comparison.
    slow = fast;
    const uint8_t* row = matrix.row(static_cast<int>(rng() % side));
    dither::screen_row(grey.data(), fast.data(), x0, x1, row, side, t0, dot_is_zero);
    {
      PortableScope portable(true);
      dither::screen_row(grey.data(), slow.data(), x0, x1, row, side, t0, dot_is_zero);
    }
    ASSERT_EQ(fast, slow) << "x0 " << x0 << " x1 " << x1 << " t0 " << t0 << " side " << side;
  }
}

}  // namespace
