// PNG encoding with libpng, row by row.
//
// The row filter and the compression level were chosen by measuring the example page (A4,
// 600 dpi) through every filter and level: trying all five filters on every row (libpng's
// default) spends most of the time choosing, for files only 5 to 7 % smaller than one fixed
// filter gives. "Up" at zlib level 1 writes the grey and colour pages three to four times
// faster than the default for files 3 to 7 % larger; 1-bit rows gain nothing from filtering,
// so they go unfiltered. libspng, tried on the same rows, compresses through the same zlib with
// the same filters and gave the same bytes in the same time; libdeflate compresses only whole
// buffers, which would hold the whole page in memory. The small setting keeps libpng's
// adaptive filters at level 6 for files about 15 % smaller at twice the time.
#include <csetjmp>

#include <png.h>

#include "page_output.h"

namespace riprender {
namespace {

class PngEncoder final : public RowEncoder {
 public:
  PngEncoder(std::FILE* file, const OutputSpec& spec) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png_) return;
    info_ = png_create_info_struct(png_);
    if (!info_) return;
    if (setjmp(png_jmpbuf(png_))) return;
    png_init_io(png_, file);
    const int depth = spec.kind == PixelKind::Mono ? 1 : 8;
    const int type = spec.kind == PixelKind::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png_, info_, spec.width, spec.height, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec.dpi) {
      png_uint_32 ppm = png_uint_32(spec.dpi / 0.0254 + 0.5);
      png_set_pHYs(png_, info_, ppm, ppm, PNG_RESOLUTION_METER);
    }
    if (spec.compression == PngCompression::Fast) {
      png_set_filter(png_, PNG_FILTER_TYPE_BASE, spec.kind == PixelKind::Mono ? PNG_FILTER_NONE : PNG_FILTER_UP);
      png_set_compression_level(png_, 1);
    } else {
      png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
      png_set_compression_level(png_, 6);
    }
    png_write_info(png_, info_);
    ok_ = true;
  }
  ~PngEncoder() override {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }

  bool ok() const { return ok_; }

  bool write_row(const uint8_t* row) override {
    if (!ok_) return false;
    if (setjmp(png_jmpbuf(png_))) return ok_ = false;
    png_write_row(png_, row);
    return true;
  }

  bool finish() override {
    if (!ok_) return false;
    if (setjmp(png_jmpbuf(png_))) return ok_ = false;
    png_write_end(png_, info_);
    return true;
  }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<RowEncoder> make_png_encoder(std::FILE* file, const OutputSpec& spec) {
  auto encoder = std::make_unique<PngEncoder>(file, spec);
  if (!encoder->ok()) return nullptr;
  return encoder;
}

}  // namespace riprender
