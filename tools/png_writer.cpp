/*
 * Wraps libpng's write path: the constructor opens the file and writes the header, write_row
 * passes rows on, finish writes the trailer and flushes, and the destructor frees the libpng
 * structs and closes the file. A libpng error jumps back to the setjmp of the running call, which
 * leaves ok_ false.
 */
#include "png_writer.h"

#include <csetjmp>

#include <png.h>

PngWriter::PngWriter(const std::string& path, uint32_t width, uint32_t height, Kind kind, uint32_t dpi) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return;
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png_) return;
  info_ = png_create_info_struct(png_);
  if (!info_) return;
  // libpng reports a failure by jumping back here, so ok_ stays false.
  if (setjmp(png_jmpbuf(png_))) return;
  png_init_io(png_, file_);
  int depth = kind == Kind::Mono ? 1 : 8;
  int type = kind == Kind::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png_, info_, width, height, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (dpi) {
    // Pixels per metre, rounded: 300 dpi gives 300 / 0.0254 + 0.5, about 11811.5, stored as 11811.
    png_uint_32 ppm = png_uint_32(dpi / 0.0254 + 0.5);
    png_set_pHYs(png_, info_, ppm, ppm, PNG_RESOLUTION_METER);
  }
  png_set_compression_level(png_, 3);
  png_write_info(png_, info_);
  ok_ = true;
}

bool PngWriter::write_row(const uint8_t* row) {
  if (!ok_) return false;
  if (setjmp(png_jmpbuf(png_))) return ok_ = false;
  png_write_row(png_, row);
  return true;
}

bool PngWriter::finish() {
  if (!ok_ || finished_) return ok_ && finished_;
  if (setjmp(png_jmpbuf(png_))) return ok_ = false;
  png_write_end(png_, info_);
  finished_ = true;
  if (std::fflush(file_) != 0) ok_ = false;
  return ok_;
}

PngWriter::~PngWriter() {
  if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  if (file_) std::fclose(file_);
}
