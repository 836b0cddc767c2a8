/*
 * Builds small picture files in memory for the imaging tests and can store them in a scratch
 * folder for this process. Bitmaps are laid out byte by byte with little-endian helpers. PNG bytes
 * come from libpng's writer, through a callback that appends each chunk to a vector. JPEG bytes
 * come from libjpeg's memory destination. scratch_path creates the folder on its first call
 * through a function-local static, and the folder is removed with its contents when statics are
 * destroyed; write_scratch goes through scratch_path, so every file it writes lands there.
 */
#include "test_files.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

#include <fstream>
#include <stdexcept>

namespace imaging_test {
namespace {

// Little-endian, low byte first, as the bitmap headers require: 0x0102 gives 02 01. Bits above the
// lowest 16 are dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
// Low half, then high half, so 0x11223344 gives 44 33 22 11.
void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xffff), put16(b, v >> 16); }

// One folder named after the process id, so test processes running side by side do not share it.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    path = std::filesystem::temp_directory_path() / ("imaging-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
  }
  // Removal errors go into ec instead of throwing, so the destructor never throws at process exit.
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::filesystem::path scratch_path(const std::string& name) {
  // Created on the first call and destroyed with the other statics at normal process exit, which
  // removes the folder.
  static ScratchFolder folder;
  return folder.path / name;
}

std::filesystem::path write_scratch(const std::string& name, const std::vector<uint8_t>& bytes) {
  auto path = scratch_path(name);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::vector<uint8_t> bmp_file(const BmpSpec& s) {
  std::vector<uint8_t> info;
  // The OS/2 core header has 16-bit width and height and no compression, size, resolution or
  // colour-count fields.
  if (s.header_size == 12) {
    put32(info, 12), put16(info, uint16_t(s.width)), put16(info, uint16_t(s.height)), put16(info, 1), put16(info, s.bits);
  } else {
    put32(info, s.header_size), put32(info, uint32_t(s.width)), put32(info, uint32_t(s.height));
    // The image-size field is the pixel byte count as given, not one derived from width, height
    // and bits.
    put16(info, 1), put16(info, s.bits), put32(info, s.compression), put32(info, uint32_t(s.pixels.size()));
    // The final zero word is the count of important colours.
    put32(info, uint32_t(s.ppm_x)), put32(info, uint32_t(s.ppm_y)), put32(info, s.colours_used), put32(info, 0);
    // Pads the header to header_size with 32-bit words. For headers larger than 40, the first
    // words are the masks and the rest are zero. For example, header_size 108 adds (108 - 40) / 4
    // = 17 words, and the first three or four of them are masks.
    for (size_t i = 0; info.size() < s.header_size; ++i) put32(info, i < s.masks.size() && s.header_size > 40 ? s.masks[i] : 0);
    // With a 40-byte header, the masks follow the header rather than sitting inside it.
    if (s.header_size == 40)
      for (uint32_t m : s.masks) put32(info, m);
  }
  // Palette entries are 0xRRGGBB but are written B, G, R, with a fourth zero byte except in the
  // OS/2 form.
  for (uint32_t c : s.palette) {
    info.push_back(uint8_t(c)), info.push_back(uint8_t(c >> 8)), info.push_back(uint8_t(c >> 16));
    if (s.header_size != 12) info.push_back(0);
  }
  std::vector<uint8_t> file{'B', 'M'};
  // Pixels start after the 14-byte file header, the header, the masks and the palette. A 40-byte
  // header with two palette entries gives 14 + 40 + 8 = 62.
  uint32_t offset = 14 + uint32_t(info.size());
  // Writes the total file size, then one zero word for the two reserved 16-bit fields, then the
  // pixel offset.
  put32(file, offset + uint32_t(s.pixels.size())), put32(file, 0), put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

std::vector<uint8_t> png_file(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point, which turns them into an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png writer failed");
  // Each chunk libpng produces is appended to out. The flush callback is null, since memory needs
  // no flushing.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  // png_color takes red, green and blue bytes, which are taken out of 0xRRGGBB.
  for (uint32_t c : s.palette) plte.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  png_color_16 colour{};
  // One value is the grey key for colour type 0; three values are the RGB key for type 2.
  if (!s.transparent.empty()) {
    if (s.transparent.size() == 1) colour.gray = s.transparent[0];
    else colour.red = s.transparent[0], colour.green = s.transparent[1], colour.blue = s.transparent[2];
  }
  // tRNS is written only when an alpha table or a key is given. The palette alpha and the colour
  // key go through the same call.
  if (!s.palette_alpha.empty() || !s.transparent.empty())
    png_set_tRNS(png, info, s.palette_alpha.empty() ? nullptr : const_cast<png_bytep>(s.palette_alpha.data()),
                 int(s.palette_alpha.size()), &colour);
  if (s.ppm) png_set_pHYs(png, info, s.ppm, s.ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (s.depth == 16) png_set_swap(png);  // rows below are built little-endian
  // Channels per colour type: grey (0) and palette (3) have one, grey with alpha (4) has two, RGB
  // (2) has three, and anything else (RGBA, 6) has four.
  const int channels = s.colour_type == 0 || s.colour_type == 3 ? 1 : s.colour_type == 4 ? 2 : s.colour_type == 2 ? 3 : 4;
  const size_t per_row = size_t(s.width) * channels;
  // Two bytes per sample plus slack covers every depth. Rows start zeroed because sub-byte samples
  // are ORed in.
  std::vector<std::vector<uint8_t>> rows(s.height, std::vector<uint8_t>(per_row * 2 + 8, 0));
  for (uint32_t y = 0; y < s.height; ++y) {
    auto& row = rows[y];
    for (size_t i = 0; i < per_row; ++i) {
      uint16_t v = s.samples[y * per_row + i];
      if (s.depth == 16) row[2 * i] = uint8_t(v), row[2 * i + 1] = uint8_t(v >> 8);
      else if (s.depth == 8) row[i] = uint8_t(v);
      else row[i * s.depth / 8] |= uint8_t(v << (8 - s.depth - (i * s.depth) % 8));
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // png_write_image runs the Adam7 passes itself when interlacing was set in the header.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> jpeg_file(const JpegSpec& s) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard error manager ends the process on a fatal libjpeg error instead of returning.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size; both are read only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = s.width, c.image_height = s.height, c.input_components = s.components;
  c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
  // jpeg_set_defaults reads in_color_space to choose the file's colour space, so that field must
  // be set first.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  // A sampling factor of 1 on every component turns off chroma subsampling, so colour keeps full
  // resolution.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (s.progressive) jpeg_simple_progression(&c);
  // Density is set after jpeg_set_defaults, which would otherwise overwrite it.
  c.density_unit = uint8_t(s.density_unit), c.X_density = uint16_t(s.x_density), c.Y_density = uint16_t(s.y_density);
  // Four-component data is marked with Adobe's marker so readers know how to read the inverted
  // CMYK samples.
  if (s.components == 4) c.write_Adobe_marker = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(s.width) * s.components);
  while (c.next_scanline < c.image_height) {
    const uint8_t* src = &s.samples[size_t(c.next_scanline) * row.size()];
    // For CMYK, each sample becomes 255 - v, so a given 0 is stored as 255.
    for (size_t i = 0; i < row.size(); ++i) row[i] = s.components == 4 ? uint8_t(255 - src[i]) : src[i];
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before libjpeg is torn down and the buffer it allocated is freed.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  free(buffer);
  return out;
}

}  // namespace imaging_test
