// What the renderers' command lines share: whole numbers in a range, the modules beside the
// program, and the program's peak memory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace riprender {

// A whole number from `low` to `high`, the whole text; false otherwise.
inline bool whole_number(const std::string& text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  out = int(v);
  return true;
}

// A module beside the program: bin/PROGRAM and lib/NAME of one build.
inline std::string beside_program(const char* name) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return name;
  return (self.parent_path().parent_path() / "lib" / name).string();
}

// The peak resident memory of this program's own image in MB, from the kernel's high-water mark
// (the process's resource usage would also count whatever its parent held when it started us).
inline double peak_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

}  // namespace riprender
