// Shared pieces of the image library tests: a fixture that holds a start-up, loading by path,
// and reading a bitmap's pixels as ARGB values through a lock.
#pragma once

#include <gtest/gtest.h>
#include <win/gdiplus.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging_test {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// Test pictures in the repository.
std::filesystem::path data_dir();

std::u16string wide(const std::filesystem::path& path);

// A bitmap that is disposed at the end of the scope.
struct Picture {
  GpBitmap* bitmap = nullptr;
  Status status = GenericError;
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (bitmap) GdipDisposeImage(bitmap);
  }
};

Status load(const std::filesystem::path& path, Picture& picture);

struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;  // top-down rows
  uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

// The whole bitmap locked as 32-bit ARGB; fails the test when the lock fails.
Pixels read_argb(GpBitmap* bitmap);

// FNV-1a over the size and the ARGB values, every fully transparent pixel taken as 0 (its
// colour is not part of the picture). Pictures with the same digest look the same.
uint64_t picture_digest(uint32_t width, uint32_t height, const uint32_t* argb);
inline uint64_t picture_digest(const Pixels& p) { return picture_digest(p.width, p.height, p.argb.data()); }

class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ULONG_PTR token_ = 0;
};

}  // namespace imaging_test
