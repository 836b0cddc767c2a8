// The readers of picture files: each turns the bytes of a whole file into a decoded picture or
// refuses them with a status. They never read outside the bytes they are given.
#pragma once

#include "platform/imaging/pixels.h"

#include <win/gdiplus.h>

#include <cstddef>
#include <cstdint>

namespace platform::imaging {

struct DecodeLimits {
  // Largest picture, in pixels, that a reader allocates memory for.
  uint64_t max_pixels = uint64_t(1) << 28;
};

struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = 0;
  int32_t stride = 0;  // top-down rows
  std::unique_ptr<uint8_t[]> pixels;
  Palette palette;
  float dpi_x = 0;
  float dpi_y = 0;
};

// Each answers Ok, UnknownImageFormat (not this kind of file, or a variant the reader does not
// decode), GenericError (damaged) or OutOfMemory (too large, or no memory).
Gdiplus::Status decode_bmp(const uint8_t* data, size_t size, const DecodeLimits& limits, Decoded& out);
Gdiplus::Status decode_png(const uint8_t* data, size_t size, const DecodeLimits& limits, Decoded& out);
Gdiplus::Status decode_jpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, Decoded& out);
// Chooses the reader by the file's signature.
Gdiplus::Status decode_picture(const uint8_t* data, size_t size, const DecodeLimits& limits,
                               Decoded& out);

// Allocates the top-down pixels of `out` for its width, height and format.
Gdiplus::Status allocate_decoded(Decoded& out, const DecodeLimits& limits);

// GenericError when a pixel of an indexed picture names an entry past the end of its palette.
Gdiplus::Status check_palette_indexes(const Decoded& out);

// Pixels per metre to dots per inch; 0 stays 0, nonsense (negative) becomes 0.
inline float dpi_from_ppm(int64_t ppm) { return ppm > 0 ? float(double(ppm) * 0.0254) : 0.0f; }

}  // namespace platform::imaging
