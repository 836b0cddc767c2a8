// A fixture that gives each test its own platform root, removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::testing {

class PlatformRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "winroot-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("WINPLATFORM_ROOT", root_.c_str(), 1);
  }

  void TearDown() override {
    unsetenv("WINPLATFORM_ROOT");
    unsetenv("WINPLATFORM_VERSION");
    // Read-only files and folders must not keep the tree from going.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  // A path below the root, in the platform's form.
  std::u16string wide(const std::string& relative = "") const {
    return to_utf16(relative.empty() ? root_ : root_ + "/" + relative);
  }

  std::string root_;

 public:
  static std::u16string to_utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
      unsigned char b = text[i];
      int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
      char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 7);
      for (++i; extra-- > 0 && i < text.size(); ++i) c = (c << 6) | (text[i] & 0x3F);
      if (c >= 0x10000) {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
      } else {
        out += char16_t(c);
      }
    }
    return out;
  }
};

}  // namespace platform::testing
