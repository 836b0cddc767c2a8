// Surfaces for the dither tests: engine surface records over memory wrapped in guard
// bytes, with row padding that must never be written.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "surface_view.h"

namespace dither_test {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;

class TestSurface {
 public:
  // `padding` extra bytes after every row; bottom_up puts row 0 last in memory with a negative
  // stride, as the engine does for bottom-up bitmaps.
  TestSurface(ULONG format, int32_t width, int32_t height, int padding = 3, bool bottom_up = false)
      : format_(format) {
    const int64_t row_bytes = format == dither::kFormat1bpp ? (int64_t{width} + 7) / 8 : width;
    stride_ = row_bytes + padding;
    const size_t bits = static_cast<size_t>(stride_ * (height > 0 ? height : 0));
    storage_.assign(bits + 2 * kGuardBytes, kGuard);
    record_.sizlBitmap = {width, height};
    record_.iBitmapFormat = format;
    record_.pvBits = storage_.data() + kGuardBytes;
    record_.cjBits = static_cast<ULONG>(bits);
    uint8_t* first = storage_.data() + kGuardBytes;
    if (bottom_up && height > 0) first += stride_ * (height - 1);
    record_.pvScan0 = first;
    record_.lDelta = static_cast<LONG>(bottom_up ? -stride_ : stride_);
  }
  TestSurface(const TestSurface&) = delete;

  SURFOBJ* so() { return &record_; }
  SURFOBJ& record() { return record_; }
  int32_t width() const { return record_.sizlBitmap.cx; }
  int32_t height() const { return record_.sizlBitmap.cy; }

  uint8_t* row(int32_t y) { return static_cast<uint8_t*>(record_.pvScan0) + int64_t{y} * record_.lDelta; }
  uint8_t grey(int32_t x, int32_t y) { return row(y)[x]; }
  bool bit(int32_t x, int32_t y) { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  void set_bit(int32_t x, int32_t y, bool one) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    row(y)[x >> 3] = one ? row(y)[x >> 3] | mask : row(y)[x >> 3] & ~mask;
  }

  // Fills the pixel bytes (not the padding or the guards).
  void fill_rows(uint8_t value) {
    for (int32_t y = 0; y < height(); ++y) std::memset(row(y), value, static_cast<size_t>(row_bytes()));
  }
  void fill_random(std::mt19937& rng) {
    for (int32_t y = 0; y < height(); ++y)
      for (int64_t i = 0; i < row_bytes(); ++i) row(y)[i] = static_cast<uint8_t>(rng());
  }
  int64_t row_bytes() const { return format_ == dither::kFormat1bpp ? (int64_t{width()} + 7) / 8 : width(); }

  // Takes over the bytes of a surface made with the same arguments.
  void copy_from(const TestSurface& other) {
    std::memcpy(storage_.data(), other.storage_.data(), storage_.size());
  }

  // Everything: guards, padding and pixels, for whole-buffer comparisons.
  const std::vector<uint8_t>& storage() const { return storage_; }

 private:
  ULONG format_;
  int64_t stride_ = 0;
  std::vector<uint8_t> storage_;
  SURFOBJ record_{};
};

// A paper-white 1-bit target and an all-black grey source of one size: any conversion that is
// carried out changes the target.
struct PaperAndBlack {
  PaperAndBlack(int32_t width, int32_t height)
      : dst(dither::kFormat1bpp, width, height), src(dither::kFormat8bpp, width, height) {
    dst.fill_rows(0xFF);
    src.fill_rows(0);
  }
  TestSurface dst;
  TestSurface src;
};

}  // namespace dither_test
