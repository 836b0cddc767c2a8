// Engine surfaces: the handle registry behind EngCreateBitmap and friends, and checked views of
// a SURFOBJ for the transfer code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <win/winddi.h>

namespace engine {

// A validated, plain-row view of a surface. For run-length formats the rows are decoded into
// `storage` first, so a view is always packed rows of 1 to 32 bits per pixel.
struct SurfaceView {
  uint8_t* scan0 = nullptr;
  int64_t delta = 0;  // bytes from row y to row y + 1
  LONG width = 0;
  LONG height = 0;
  ULONG format = 0;
  int bpp = 0;
  std::shared_ptr<std::vector<uint8_t>> storage;  // decoded rows of a run-length source

  uint8_t* row(LONG y) const { return scan0 + int64_t(y) * delta; }
  bool contains(const RECTL& r) const {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height &&
           r.left <= r.right && r.top <= r.bottom;
  }
};

// Checks the fields of a SURFOBJ and gives its view; false for a surface the engine cannot use.
bool view_surface(const SURFOBJ* so, SurfaceView& view);

// Engine bitmaps created and not yet deleted, for tests that prove a routine released what it
// made on every path.
size_t live_surface_count();

// Bytes of one 32-bit aligned row, or -1 when it does not fit a LONG.
int64_t aligned_stride(LONG width, int bpp);

// Decodes run-length rows (4 or 8 bits per pixel) into packed top-down rows.
bool decode_rle(const uint8_t* data, size_t size, bool rle4, LONG width, LONG height,
                bool top_down, std::vector<uint8_t>& out, int64_t& out_stride);

}  // namespace engine
