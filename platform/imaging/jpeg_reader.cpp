// JPEG files through libjpeg: baseline, extended, progressive and arithmetic-coded frames of
// 8-bit samples. Grey pictures become 8-bit indexed with a grey ramp, colour ones 24-bit; CMYK
// and YCCK are turned into RGB, with the inverted samples that Adobe's marker announces.
// Warnings (a file cut short, stray bytes) do not stop the decoder: the missing part comes out
// grey, as libjpeg fills it. Frames of 12 or 16 bits are a kind this reader does not decode.
//
// libjpeg reports errors by a long jump back into read_jpeg, which keeps nothing with a
// destructor of its own.
#include "platform/imaging/decoders.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <vector>

namespace platform::imaging {
namespace {

using Gdiplus::Status;

// A progressive file may carry any number of scans; more than this is an attack on time.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

struct Reader {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  bool created = false;
  ~Reader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

void on_error(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void on_message(j_common_ptr, int) {}

void on_progress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxScans) ERREXIT(info, JERR_NOTIMPL);
}

uint8_t scale(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }

// One row of CMYK samples to B, G, R. Adobe writes the samples inverted (0 is full ink).
void cmyk_to_bgr(const uint8_t* s, uint8_t* d, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, s += 4, d += 3) {
    unsigned c = s[0], m = s[1], y = s[2], k = s[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    d[0] = scale(y, k), d[1] = scale(m, k), d[2] = scale(c, k);
  }
}

Status start(Reader& r, const DecodeLimits& limits, Decoded& out, bool& cmyk) {
  jpeg_decompress_struct& info = r.info;
  if (info.data_precision != 8) return Gdiplus::UnknownImageFormat;
  out.width = info.image_width, out.height = info.image_height;
  if (info.saw_JFIF_marker && info.density_unit != 0) {
    double per_inch = info.density_unit == 2 ? 2.54 : 1.0;
    out.dpi_x = float(info.X_density * per_inch);
    out.dpi_y = float(info.Y_density * per_inch);
  }
  cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (info.num_components == 1) {
    info.out_color_space = JCS_GRAYSCALE;
    out.format = PixelFormat8bppIndexed;
    out.palette = grey_ramp(8);
  } else {
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    out.format = PixelFormat24bppRGB;
  }
  if (Status s = allocate_decoded(out, limits); s != Gdiplus::Ok) return s;
  // Coefficient memory of progressive frames grows with the picture; keep it to the pixel limit.
  info.mem->max_memory_to_use = long(std::min<uint64_t>(limits.max_pixels * 16, 0x7fffffff));
  return Gdiplus::Ok;
}

// The part that libjpeg may jump out of. `line` holds one row of CMYK samples.
Status read_jpeg(Reader& r, const uint8_t* data, size_t size, const DecodeLimits& limits,
                 Decoded& out, std::vector<uint8_t>& line) {
  jpeg_decompress_struct& info = r.info;
  if (setjmp(r.errors.jump)) {
    int code = r.errors.base.msg_code;
    if (code == JERR_BAD_PRECISION || code == JERR_NOT_COMPILED || code == JERR_ARITH_NOTIMPL)
      return Gdiplus::UnknownImageFormat;
    return code == JERR_OUT_OF_MEMORY ? Gdiplus::OutOfMemory : Gdiplus::GenericError;
  }
  jpeg_create_decompress(&info);
  r.created = true;
  info.progress = &r.progress;
  jpeg_mem_src(&info, data, (unsigned long)size);
  jpeg_read_header(&info, TRUE);
  bool cmyk = false;
  if (Status s = start(r, limits, out, cmyk); s != Gdiplus::Ok) return s;
  jpeg_start_decompress(&info);
  if (info.output_width != out.width || info.output_height != out.height) return Gdiplus::GenericError;
  if (cmyk) line.resize(size_t(out.width) * 4);
  bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    uint8_t* row = out.pixels.get() + size_t(info.output_scanline) * out.stride;
    JSAMPROW target = cmyk ? line.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) return Gdiplus::GenericError;
    if (cmyk) cmyk_to_bgr(line.data(), row, out.width, inverted);
  }
  jpeg_finish_decompress(&info);
  return Gdiplus::Ok;
}

}  // namespace

Status decode_jpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, Decoded& out) {
  if (size < 3 || data[0] != 0xff || data[1] != 0xd8 || data[2] != 0xff) return Gdiplus::UnknownImageFormat;
  Reader r;
  r.info.err = jpeg_std_error(&r.errors.base);
  r.errors.base.error_exit = on_error;
  r.errors.base.emit_message = on_message;
  r.progress.progress_monitor = on_progress;
  std::vector<uint8_t> line;
  try {
    line.reserve(4 * 65536);  // a JPEG row is at most 65535 pixels
  } catch (const std::bad_alloc&) {
    return Gdiplus::OutOfMemory;
  }
  return read_jpeg(r, data, size, limits, out, line);
}

}  // namespace platform::imaging
