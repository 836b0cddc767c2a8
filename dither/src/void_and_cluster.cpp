// Blue-noise dot order by the void-and-cluster method.
//
// Every pixel that carries a dot spreads a Gaussian "energy" over its (toroidal) neighbourhood;
// the energy field at p is the sum of exp(-d^2 / (2 sigma^2)) over all dots at distance d. The
// pixel with the highest field among dots sits in the tightest cluster, the pixel with the
// lowest field among empty pixels in the largest void.
//
//  1. Start from a few random dots (a fixed seed, so the matrix is the same on every run) and
//     move the dot of the tightest cluster into the largest void until the dot removed is the
//     one that would be put back: the initial pattern is then evenly spread.
//  2. Rank the initial dots: remove the tightest cluster again and again, giving the last
//     remaining dot order 0.
//  3. Fill the rest: put the next dot into the largest void until every pixel has a dot.
//
// Step 3 serves the dense half too. The classic method switches there to "the tightest cluster
// of empty pixels", but the total energy sum_q E(p - q) over all pixels q is the same at every p
// on a torus, so the empty pixels' field is that constant minus the dots' field and its maximum
// is the dots' field minimum: the same choice.
//
// Ties go to the first pixel in row order, so the result depends only on the side.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "screens.h"

namespace dither {
namespace {

constexpr double kSigma = 1.5;
constexpr double kInitialShare = 0.1;

class EnergyField {
 public:
  explicit EnergyField(int side)
      : side_(side), n_(static_cast<size_t>(side) * side), kernel_(n_), field_(n_, 0.0), dot_(n_, 0) {
    for (int dy = 0; dy < side; ++dy) {
      for (int dx = 0; dx < side; ++dx) {
        const int tx = dx <= side / 2 ? dx : side - dx;
        const int ty = dy <= side / 2 ? dy : side - dy;
        kernel_[static_cast<size_t>(dy) * side + dx] = std::exp(-(tx * tx + ty * ty) / (2 * kSigma * kSigma));
      }
    }
  }

  size_t size() const { return n_; }
  bool has_dot(size_t p) const { return dot_[p] != 0; }

  void set(size_t p, bool on) {
    dot_[p] = on ? 1 : 0;
    const double sign = on ? 1.0 : -1.0;
    const int px = static_cast<int>(p % side_), py = static_cast<int>(p / side_);
    for (int y = 0; y < side_; ++y) {
      const int dy = (y - py + side_) % side_;
      const double* k = &kernel_[static_cast<size_t>(dy) * side_];
      double* f = &field_[static_cast<size_t>(y) * side_];
      // Column x takes kernel column (x - px) mod side: two straight runs, no division.
      for (int x = 0; x < px; ++x) f[x] += sign * k[x - px + side_];
      for (int x = px; x < side_; ++x) f[x] += sign * k[x - px];
    }
  }

  size_t tightest_cluster() const {
    size_t best = n_;
    double most = -std::numeric_limits<double>::infinity();
    for (size_t p = 0; p < n_; ++p)
      if (dot_[p] && field_[p] > most) most = field_[p], best = p;
    return best;
  }

  size_t largest_void() const {
    size_t best = n_;
    double least = std::numeric_limits<double>::infinity();
    for (size_t p = 0; p < n_; ++p)
      if (!dot_[p] && field_[p] < least) least = field_[p], best = p;
    return best;
  }

 private:
  int side_;
  size_t n_;
  std::vector<double> kernel_;
  std::vector<double> field_;
  std::vector<uint8_t> dot_;
};

// xorshift64*: small, fixed and the same everywhere.
uint64_t next_random(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

EnergyField spread_initial_dots(int side, size_t count) {
  EnergyField field(side);
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (size_t placed = 0; placed < count;) {
    const size_t p = next_random(state) % field.size();
    if (!field.has_dot(p)) field.set(p, true), ++placed;
  }
  for (;;) {
    const size_t cluster = field.tightest_cluster();
    field.set(cluster, false);
    const size_t gap = field.largest_void();
    field.set(gap, true);
    if (gap == cluster) return field;
  }
}

}  // namespace

std::vector<uint32_t> void_and_cluster_order(int side) {
  const size_t n = static_cast<size_t>(side) * side;
  const size_t initial = std::max<size_t>(1, static_cast<size_t>(n * kInitialShare));
  const EnergyField start = spread_initial_dots(side, initial);
  std::vector<uint32_t> order(n, 0);

  EnergyField thinning = start;
  for (size_t k = initial; k-- > 0;) {
    const size_t cluster = thinning.tightest_cluster();
    order[cluster] = static_cast<uint32_t>(k);
    thinning.set(cluster, false);
  }
  EnergyField filling = start;
  for (size_t k = initial; k < n; ++k) {
    const size_t gap = filling.largest_void();
    order[gap] = static_cast<uint32_t>(k);
    filling.set(gap, true);
  }
  return order;
}

}  // namespace dither
