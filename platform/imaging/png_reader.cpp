// PNG files through libpng: every colour type and bit depth, tRNS transparency and Adam7
// interlacing. Palette pictures stay indexed (8 bits per index, the tRNS alphas in the palette);
// the others become 24-bit, or 32-bit ARGB when they carry alpha. Samples of 16 bits are scaled
// to 8 with rounding; gamma and colour-space chunks are not applied.
//
// libpng reports errors by a long jump back into read_png; that function keeps nothing with a
// destructor of its own, so the jump skips no clean-up.
#include "platform/imaging/decoders.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace platform::imaging {
namespace {

using Gdiplus::Status;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Source source{};
  Status failure = Gdiplus::GenericError;
  std::vector<png_bytep> rows;
  ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void read_bytes(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (length > src->size - src->at) png_error(png, "file ends early");
  std::memcpy(out, src->data + src->at, length);
  src->at += length;
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Sets up the transformations and the output format; answers the status to return when the
// picture cannot be read, Ok otherwise.
Status prepare(Reader& r, const DecodeLimits& limits, Decoded& out) {
  png_structp png = r.png;
  png_infop info = r.info;
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  out.width = width, out.height = height;
  png_uint_32 ppm_x = 0, ppm_y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &ppm_x, &ppm_y, &unit) && unit == PNG_RESOLUTION_METER) {
    out.dpi_x = dpi_from_ppm(ppm_x);
    out.dpi_y = dpi_from_ppm(ppm_y);
  }
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &plte, &count) || count <= 0) return Gdiplus::GenericError;
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    out.palette.entries.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      uint32_t a = i < alphas ? alpha[i] : 0xff;
      if (a != 0xff) out.palette.flags |= Gdiplus::PaletteFlagsHasAlpha;
      out.palette.entries[size_t(i)] =
          a << 24 | uint32_t(plte[i].red) << 16 | uint32_t(plte[i].green) << 8 | plte[i].blue;
    }
    if (depth < 8) png_set_packing(png);
    out.format = PixelFormat8bppIndexed;
  } else {
    bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    out.format = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (Status s = allocate_decoded(out, limits); s != Gdiplus::Ok) return s;
  if (png_get_rowbytes(png, info) > size_t(out.stride)) return Gdiplus::GenericError;
  return Gdiplus::Ok;
}

// The part that libpng may jump out of.
Status read_png(Reader& r, const DecodeLimits& limits, Decoded& out) {
  if (setjmp(png_jmpbuf(r.png))) return r.failure;
  png_set_read_fn(r.png, &r.source, read_bytes);
  uint32_t side = limits.max_pixels > 0x7fffffff ? 0x7fffffff : uint32_t(limits.max_pixels);
  png_set_user_limits(r.png, side, side);
  // Ancillary chunks other than transparency and resolution are skipped unread, so that one
  // claiming gigabytes costs nothing before the file runs out.
  static const png_byte skipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sCAL\0"
                                    "sBIT\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
  png_read_info(r.png, r.info);
  if (Status s = prepare(r, limits, out); s != Gdiplus::Ok) return s;
  if (out.height != r.rows.size()) return Gdiplus::GenericError;
  for (uint32_t y = 0; y < out.height; ++y) r.rows[y] = out.pixels.get() + size_t(y) * out.stride;
  png_read_image(r.png, r.rows.data());
  png_read_end(r.png, nullptr);
  return Gdiplus::Ok;
}

}  // namespace

Status decode_png(const uint8_t* data, size_t size, const DecodeLimits& limits, Decoded& out) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Gdiplus::UnknownImageFormat;
  Reader r;
  r.source = Source{data, size, 0};
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!r.png) return Gdiplus::OutOfMemory;
  r.info = png_create_info_struct(r.png);
  if (!r.info) return Gdiplus::OutOfMemory;
  // The row table is sized before libpng may jump, from the header read without transforms.
  png_uint_32 height = 0;
  if (size >= 24) height = png_get_uint_32(data + 20);
  if (height == 0 || height > limits.max_pixels) return Gdiplus::GenericError;
  try {
    r.rows.resize(height);
  } catch (const std::bad_alloc&) {
    return Gdiplus::OutOfMemory;
  }
  Status s = read_png(r, limits, out);
  if (s == Gdiplus::Ok && out.format == PixelFormat8bppIndexed) s = check_palette_indexes(out);
  return s;
}

}  // namespace platform::imaging
