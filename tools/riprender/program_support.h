// What the renderers' command lines share: options with values, whole numbers in a range, the
// modules beside the program, and the program's peak memory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace riprender {

// Whether argv[i] is the option `long_name` (or `short_name`, which may be null) with a value:
// "--name=value", or "--name value" / "-n value", which moves i past the value. Throws the
// message as a std::string when the value is missing.
inline bool option_value(int argc, char** argv, int& i, const char* long_name, const char* short_name,
                         std::string& value) {
  const std::string arg = argv[i], prefix = std::string(long_name) + "=";
  if (arg.rfind(prefix, 0) == 0) {
    value = arg.substr(prefix.size());
    return true;
  }
  if (arg != long_name && (!short_name || arg != short_name)) return false;
  if (i + 1 >= argc) throw std::string(arg + " needs a value");
  value = argv[++i];
  return true;
}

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
