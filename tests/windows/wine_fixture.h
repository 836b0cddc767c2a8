// What the store's checks on Windows share: a folder of their own below the temporary folder,
// a store of their own (first folder named after the test), the store's folder as the system
// names it, and small bitmap files written by hand.
#pragma once

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <zorbel.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wine_checks {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}
inline void put16(std::string& b, uint32_t v) { b += char(v), b += char(v >> 8); }

inline int stride24(int width) { return (3 * width + 3) / 4 * 4; }

// A 24-bit bottom-up bitmap file; colour(x, y) is 0xRRGGBB with y counted from the top.
inline std::string rgb_bitmap(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  const int stride = stride24(width);
  std::string b = {'B', 'M'};
  put32(b, uint32_t(14 + 40 + stride * height));
  put32(b, 0);
  put32(b, 54);
  put32(b, 40), put32(b, uint32_t(width)), put32(b, uint32_t(height));
  put16(b, 1), put16(b, 24);
  put32(b, 0), put32(b, uint32_t(stride * height)), put32(b, 2834), put32(b, 2834), put32(b, 0), put32(b, 0);
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, row);
      line += char(c), line += char(c >> 8), line += char(c >> 16);
    }
    line.resize(size_t(stride), '\0');
    b += line;
  }
  return b;
}

// A 2 x 1 bitmap whose pixels are set by the seed, so that files of different seeds differ.
inline std::string small_bitmap(int seed) {
  return rgb_bitmap(2, 1, [seed](int x, int) { return uint32_t(seed * 0x010203 + x * 0x402010) & 0xffffff; });
}

// The folder the system gives for data shared by all users (C:\ProgramData).
inline fs::path common_app_data() {
  WCHAR path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
  return fs::path(path);
}

// A test's own folder for source files and its own store: the store's first folder is named
// after the test, so tests never share a store, and both are removed afterwards.
class WineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    vendor_ = std::wstring(L"WineCheck-");
    for (const char* c = info->test_suite_name(); *c; ++c) vendor_ += wchar_t(*c);
    vendor_ += L"-";
    for (const char* c = info->name(); *c; ++c) vendor_ += wchar_t(*c);
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    work_ = fs::path(temp) / vendor_;
    fs::remove_all(work_);
    fs::remove_all(common_app_data() / vendor_);
    ASSERT_TRUE(fs::create_directories(work_));
    kivGetErrorMesID();  // start with nothing pending
    ASSERT_EQ(kivInitKivMan(vendor_.c_str(), L"Model", L"AB", &manager_), 0);
  }
  void TearDown() override {
    kivExitKivMan(manager_);
    std::error_code ec;
    fs::remove_all(work_, ec);
    fs::remove_all(common_app_data() / vendor_, ec);
  }

  fs::path store_dir() const { return common_app_data() / vendor_ / L"Model" / L"PrinterDriver" / L"Bmp"; }

  // Writes the bytes as a source file of the test's folder and returns its full path.
  std::wstring source(const std::wstring& name, const std::string& bytes) const {
    write_file(work_ / name, bytes);
    return (work_ / name).wstring();
  }

  WORD add(const std::wstring& name, const std::string& bytes) {
    WORD id = 0;
    EXPECT_EQ(kivSetBmpFile(manager_, source(name, bytes).c_str(), &id), 0);
    return id;
  }

  std::set<std::wstring> id_folders() const {
    std::set<std::wstring> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(store_dir(), ec)) names.insert(e.path().filename().wstring());
    return names;
  }

  std::wstring current_name() {
    WCHAR name[300] = L"?";
    EXPECT_EQ(kivGetBmpInfo(manager_, name, 300, nullptr), 0);
    return name;
  }

  std::wstring vendor_;
  fs::path work_;
  HKIVMAN manager_ = nullptr;
};

}  // namespace wine_checks
