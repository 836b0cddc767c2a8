// A manager over a store below a fresh platform root, with helpers to look at the disk.
#pragma once

#include "store/include/zorbel.h"
#include "store/manager.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace zorbel::testing {

class StoreTest : public platform::testing::PlatformRootTest {
 protected:
  void SetUp() override {
    PlatformRootTest::SetUp();
    kivGetErrorMesID();  // start with nothing pending
    std::filesystem::create_directories(root_ + "/src");
    ASSERT_EQ(kivInitKivMan(u"Vendor", u"Model", u"AB", &manager_), 0);
  }
  void TearDown() override {
    kivExitKivMan(manager_);
    PlatformRootTest::TearDown();
  }

  std::string store_dir() const { return root_ + "/ProgramData/Vendor/Model/PrinterDriver/Bmp"; }

  // A small source bitmap with its own pixels; returns its platform path.
  std::u16string make_source(const std::string& name, int seed = 0) {
    std::string bytes = bitmap_bytes(seed);
    std::ofstream(root_ + "/src/" + name, std::ios::binary) << bytes;
    return wide("src") + u"\\" + to_utf16(name);
  }

  static std::string bitmap_bytes(int seed) {
    std::string b = {'B', 'M'};
    auto put32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
    };
    put32(14 + 40 + 8);
    put32(0);
    put32(54);
    put32(40), put32(2), put32(1);
    b += char(1), b += char(0), b += char(24), b += char(0);
    put32(0), put32(8), put32(2834), put32(2834), put32(0), put32(0);
    for (int i = 0; i < 8; ++i) b += char(seed * 8 + i);
    return b;
  }

  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The ID folders on disk, by name.
  std::set<std::string> id_folders() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(store_dir(), ec))
      names.insert(e.path().filename().string());
    return names;
  }

  // Every file and folder below the root, for "nothing changed" checks.
  std::set<std::string> tree() const {
    std::set<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      paths.insert(e.is_regular_file() ? e.path().string() + ":" + read(e.path().string())
                                       : e.path().string());
    return paths;
  }

  std::u16string current_name() {
    WCHAR name[300] = u"?";
    EXPECT_EQ(kivGetBmpInfo(manager_, name, 300, nullptr), 0);
    return name;
  }

  CFileMan& store() { return static_cast<CKivMan*>(manager_)->store(); }

  HKIVMAN manager_ = nullptr;
};

}  // namespace zorbel::testing
