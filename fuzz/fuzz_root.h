// A platform root of the fuzz target's own, made once per process below the temporary folder
// and removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& platform_root() {
  static const struct Root {
    std::string path;
    Root() {
      std::string pattern = (std::filesystem::temp_directory_path() / "fuzzroot-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
      setenv("WINPLATFORM_ROOT", path.c_str(), 1);
    }
    ~Root() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } root;
  return root.path;
}

}  // namespace fuzz
