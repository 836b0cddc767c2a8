// Shared by the page renderer's tests: a temporary folder, the example page, and PNG files read
// back with libpng, every pixel expanded to 8 bits a channel.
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
    for (uint32_t y = 0; y < out.height; ++y) png_read_row(png, &out.pixels[size_t(y) * out.width * size_t(out.channels)], nullptr);
    png_read_end(png, nullptr);
    ok = true;
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return ok;
}

}  // namespace riprender_test
