// A fixture that gives each test its own platform root, removed again afterwards.
#pragma once

#include "platform/kernel/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform::testing {

class PlatformRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory-backed when the machine has it: some cases make tens of thousands of folders.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) &&
                                         access("/dev/shm", W_OK) == 0
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "winroot-XXXXXX").string();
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
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      auto perms = it->symlink_status(ec).permissions();
      if ((perms & std::filesystem::perms::owner_all) != std::filesystem::perms::owner_all)
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
  }

  // A path below the root, in the platform's form.
  std::u16string wide(const std::string& relative = "") const {
    return to_utf16(relative.empty() ? root_ : root_ + "/" + relative);
  }

  std::string root_;

 public:
  static std::u16string to_utf16(const std::string& text) {
    return platform::kernel::utf8_to_utf16(text);
  }
};

}  // namespace platform::testing
