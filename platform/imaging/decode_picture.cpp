// Choosing the reader by signature, and the pixel memory every reader fills.
#include "platform/engine/formats.h"
#include "platform/imaging/decoders.h"

namespace platform::imaging {

// Only the leading bytes pick the reader: "BM" for BMP, 0x89 "PNG" for PNG, and FF D8 FF for JPEG.
// Each length test comes before the bytes are read, so a short buffer is never read past its end.
// Anything else, including an empty buffer, is UnknownImageFormat.
Gdiplus::Status decode_picture(const uint8_t* data, size_t size, const DecodeLimits& limits,
                               Decoded& out) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return decode_bmp(data, size, limits, out);
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    return decode_png(data, size, limits, out);
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
    return decode_jpeg(data, size, limits, out);
  return Gdiplus::UnknownImageFormat;
}

Gdiplus::Status allocate_decoded(Decoded& out, const DecodeLimits& limits) {
  if (out.width == 0 || out.height == 0) return Gdiplus::GenericError;
  // The product is taken in 64 bits, so two large sides cannot wrap below the limit; with the
  // default 2^28, 16384 by 16384 passes and 16384 by 16385 is refused.
  if (uint64_t(out.width) * out.height > limits.max_pixels) return Gdiplus::OutOfMemory;
  out.stride = default_stride(out.width, out.format);
  if (out.stride == 0) return Gdiplus::OutOfMemory;
  out.pixels = allocate_pixels(size_t(out.stride) * out.height);
  return out.pixels ? Gdiplus::Ok : Gdiplus::OutOfMemory;
}

Gdiplus::Status check_palette_indexes(const Decoded& out) {
  const size_t count = out.palette.entries.size();
  const unsigned bits = Gdiplus::GetPixelFormatSize(out.format);
  // A palette with an entry for every value the depth can hold needs no scan: at 4 bits, 16
  // entries pass at once, while with 10 entries any pixel of 10 to 15 is an error.
  if (count >= (size_t(1) << bits)) return Gdiplus::Ok;
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = out.pixels.get() + size_t(y) * out.stride;
    for (uint32_t x = 0; x < out.width; ++x) {
      const unsigned i = engine::read_pixel(row, int(bits), x);
      if (i >= count) return Gdiplus::GenericError;
    }
  }
  return Gdiplus::Ok;
}

}  // namespace platform::imaging
