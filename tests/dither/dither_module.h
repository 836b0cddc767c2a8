// The dither module as the driver binds it: loaded by the path of the built shared object,
// entry points looked up by name.
#pragma once

#include <dlfcn.h>
#include <dither.h>
#include <gtest/gtest.h>

#include <vector>

namespace dither_test {

class DitherModule {
 public:
  DitherModule() : handle_(dlopen(DITHER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) return;
    get_brush = reinterpret_cast<PFN_DITH_GetBrush>(dlsym(handle_, "DITH_GetBrush"));
    get_table = reinterpret_cast<PFN_DITH_GetTable>(dlsym(handle_, "DITH_GetTable"));
    convert = reinterpret_cast<PFN_DITH_Convert8to1>(dlsym(handle_, "DITH_Convert8to1"));
    convert_ex = reinterpret_cast<PFN_DITH_Convert8to1Ex>(dlsym(handle_, "DITH_Convert8to1Ex"));
  }
  ~DitherModule() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  DitherModule(const DitherModule&) = delete;

  void* handle() const { return handle_; }
  bool bound() const { return handle_ && get_brush && get_table && convert && convert_ex; }

  PFN_DITH_GetBrush get_brush = nullptr;
  PFN_DITH_GetTable get_table = nullptr;
  PFN_DITH_Convert8to1 convert = nullptr;
  PFN_DITH_Convert8to1Ex convert_ex = nullptr;

 private:
  void* handle_;
};

// One binding per test program, as one driver process holds one.
inline DitherModule& module() {
  static DitherModule instance;
  return instance;
}

inline DITH_PARAMS params(DWORD screen = DITH_SCREEN_BLUE_NOISE, DWORD matrix = DITH_MATRIX_DEFAULT) {
  return DITH_PARAMS{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, screen, matrix};
}

// The thresholds the module hands out for a block, as a plain W x H table.
struct Table {
  int32_t side = 0;
  std::vector<uint8_t> t;
  uint8_t at(int64_t page_x, int64_t page_y) const {
    const auto m = [this](int64_t v) { return static_cast<size_t>(((v % side) + side) % side); };
    return t[m(page_y) * side + m(page_x)];
  }
};

inline Table table_for(const DITH_PARAMS& block) {
  LONG size[2] = {0, 0};
  const BYTE* bytes = module().get_table(&block, size, 255, 0);
  Table table;
  if (bytes == nullptr || size[0] != size[1] || size[0] <= 0) return table;
  table.side = size[0];
  table.t.assign(bytes, bytes + static_cast<size_t>(size[0]) * size[1]);
  return table;
}

}  // namespace dither_test
