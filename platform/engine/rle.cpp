// Run-length sources: the classic 4 and 8-bit run-length encodings of bitmap files, decoded
// into packed rows when such a bitmap is read. Rows the stream skips (delta and end-of-line
// escapes) or never reaches stay at index 0. Every read is checked against the data's size and
// every write against the bitmap's size, so a broken stream only ends the picture early.
#include "platform/engine/formats.h"
#include "platform/engine/surface.h"

namespace engine {

bool decode_rle(const uint8_t* data, size_t size, bool rle4, LONG width, LONG height,
                bool top_down, std::vector<uint8_t>& out, int64_t& out_stride) {
  int bpp = rle4 ? 4 : 8;
  out_stride = aligned_stride(width, bpp);
  if (out_stride < 0 || width <= 0 || height <= 0) return false;
  if (out_stride * int64_t(height) > (int64_t(1) << 31)) return false;
  out.assign(size_t(out_stride * height), 0);

  int64_t x = 0, line = 0;
  auto put = [&](uint32_t v) {
    if (x < width && line < height) {
      int64_t y = top_down ? line : height - 1 - line;
      write_pixel(out.data() + y * out_stride, bpp, x, v);
    }
    ++x;
  };

  size_t pos = 0;
  while (pos + 1 < size && line < height) {
    unsigned count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i)
        put(rle4 ? ((i & 1) ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++line;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (pos + 1 >= size) break;
      x += data[pos];
      line += data[pos + 1];
      pos += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      size_t bytes = rle4 ? (value + 1) / 2 : value;
      if (pos + bytes > size) break;
      for (unsigned i = 0; i < value; ++i) {
        unsigned b = data[pos + (rle4 ? i / 2 : i)];
        put(rle4 ? ((i & 1) ? b & 0xF : b >> 4) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
  return true;
}

}  // namespace engine
