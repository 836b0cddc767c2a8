#include "platform/kernel/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::kernel {

std::string native_path(LPCWSTR path) {
  std::string out = utf16_to_utf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string platform_root() {
  if (const char* root = std::getenv("WINPLATFORM_ROOT"); root && *root) return root;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/winplatform";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/winplatform";
  return "/tmp/winplatform-" + std::to_string(getuid());
}

bool make_folders(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    // Each prefix ending at a slash, then the whole path, is made in turn, so "/a/b" gives "/a"
    // then "/a/b"; existing ones pass, and the final stat checks that the result is a folder.
    if (pos < path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD copy_out(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // A null or too small buffer gets back the size needed with the terminator, 5 for "abcd";
  // otherwise the result is the length without it.
  if (!buffer || text.size() + 1 > size) return DWORD(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return DWORD(text.size());
}

}  // namespace platform::kernel
