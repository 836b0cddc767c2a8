// Shared by the page renderer's tests: a temporary folder, programs run in it, the example page,
// and PNG files read back with libpng, every pixel expanded to 8 bits a channel.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include "page_renderer.h"
#include "page_script.h"

namespace riprender_test {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "riprender-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a program run by a test did: its exit status and what it wrote.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// A path in single quotes for the shell (the test folders hold no quotes).
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Runs `command` (its paths already quoted) with no input, its standard output and error caught
// in files of `tmp`, which are removed again.
inline Outcome run_command(const TempFolder& tmp, const std::string& command) {
  const std::string out = tmp.file("stdout.bin"), err = tmp.file("stderr.txt");
  const int raw = std::system((command + " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null").c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out);
  r.err = read_text(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

inline riprender::PageScript example_page() {
  riprender::ScriptError error;
  auto script = riprender::parse_page_script(read_text(EXAMPLES_DIR "/page.json"), EXAMPLES_DIR, error);
  EXPECT_TRUE(script) << error.text();
  return script ? *script : riprender::PageScript{};
}

inline riprender::RenderOptions options_for(const std::string& output) {
  riprender::RenderOptions o;
  o.output = output;
  o.module_path = MORVANE_MODULE_PATH;
  o.dither_path = DITHER_MODULE_PATH;
  return o;
}

struct Png {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = -1, channels = 0;
  std::vector<uint8_t> pixels;  // rows of width x channels bytes; 1-bit pixels as 0 or 255

  const uint8_t* at(long x, long y) const { return &pixels[(size_t(y) * width + size_t(x)) * size_t(channels)]; }
  uint32_t rgb(long x, long y) const {
    const uint8_t* p = at(x, y);
    return channels == 3 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 : p[0];
  }
};

// False when the file is no PNG libpng reads.
inline bool read_png(const std::string& path, Png& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    if (out.colour_type == PNG_COLOR_TYPE_GRAY && out.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.pixels.assign(size_t(out.width) * out.height * size_t(out.channels), 0);
    for (uint32_t y = 0; y < out.height; ++y)
      png_read_row(png, &out.pixels[size_t(y) * out.width * size_t(out.channels)], nullptr);
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return ok;
}

// A raw PBM, PGM or PPM file read into the same form as a PNG (1-bit pixels as 0 for black and
// 255 for white); false when the file is none of those.
inline bool read_pnm(const std::string& path, Png& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  uint32_t max = 255;  // P4 has none
  if (!(in >> magic >> out.width >> out.height)) return false;
  if (magic != "P4" && !(in >> max)) return false;
  in.get();  // the one blank after the header
  out.channels = magic == "P6" ? 3 : 1;
  out.bit_depth = magic == "P4" ? 1 : 8;
  out.colour_type = magic == "P6" ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  if ((magic != "P4" && magic != "P5" && magic != "P6") || max != 255) return false;
  const size_t row = magic == "P4" ? (out.width + 7) / 8 : size_t(out.width) * size_t(out.channels);
  std::vector<uint8_t> bytes(row * out.height);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) || in.get() != EOF) return false;
  if (magic != "P4") {
    out.pixels = std::move(bytes);
    return true;
  }
  out.pixels.resize(size_t(out.width) * out.height);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x)
      out.pixels[size_t(y) * out.width + x] = (bytes[y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  return true;
}

}  // namespace riprender_test
