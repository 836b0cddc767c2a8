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

// Test pictures in the repository, and the shared corpus (empty when it was not configured).
std::filesystem::path data_dir();
std::filesystem::path corpus_dir();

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

class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ULONG_PTR token_ = 0;
};

}  // namespace imaging_test
