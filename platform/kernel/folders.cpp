// Folders: creation, removal, enumeration, and the temporary folder.
#include "platform/kernel/access.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

struct FindObject : KernelObject {
  std::string folder;
  std::vector<std::string> names;
  size_t next = 0;
};

// Splits a pattern into its folder and its last component.
void split_pattern(const std::string& pattern, std::string& folder, std::string& name) {
  size_t slash = pattern.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
  name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
}

// Fills the record of one entry; false when the entry vanished or its name does not fit. The
// entry is looked at with lstat, never through a link: a link is listed as a reparse point,
// with no size, also when it points nowhere.
bool describe(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  struct stat st;
  if (lstat((folder + "/" + name).c_str(), &st) != 0) return false;
  std::u16string wide = utf8_to_utf16(name);
  if (wide.size() >= MAX_PATH) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = attributes_of(st);
  // Times in 100-nanosecond units since 1601.
  uint64_t ticks = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                   uint64_t(st.st_mtim.tv_nsec) / 100;
  data->ftLastWriteTime = {DWORD(ticks), DWORD(ticks >> 32)};
  data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime;
  if (S_ISREG(st.st_mode)) {
    data->nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    data->nFileSizeLow = DWORD(uint64_t(st.st_size));
  }
  wide.copy(data->cFileName, wide.size());
  return true;
}

// The order of an enumeration: "." and ".." first when the pattern matches them, then the
// other names in byte order of their UTF-8 form (so "-a" and " b", which sort below ".",
// still come after the two dots). Linux keeps no order of its own, and the platform's order
// depends on the file system, so this one is simply fixed.
void order_names(std::vector<std::string>& names) {
  auto dots = std::stable_partition(names.begin(), names.end(),
                                    [](const std::string& n) { return n == "." || n == ".."; });
  std::sort(names.begin(), dots);  // "." before ".."
  std::sort(dots, names.end());
}

bool next_entry(FindObject& find, WIN32_FIND_DATAW* data) {
  while (find.next < find.names.size())
    if (describe(find.folder, find.names[find.next++], data)) return true;
  return false;
}

}  // namespace
}  // namespace platform::kernel

// A folder made with an access list of its own gets exactly its bits from the start: it is
// created with them (the creation mask can only take bits away) and then set to them, so it
// is never wider, not even for a moment. Otherwise it takes what its parent passes on.
WINBASEAPI BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (fault_armed("CreateDirectoryW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpPathName || !*lpPathName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpPathName);
  const auto* descriptor = lpSecurityAttributes
                               ? static_cast<const SECURITY_DESCRIPTOR*>(lpSecurityAttributes->lpSecurityDescriptor)
                               : nullptr;
  const bool own_list = descriptor && (descriptor->Control & SE_DACL_PRESENT);
  if (own_list && descriptor->Dacl && !pk::is_access_list(descriptor->Dacl)) return pk::fail(ERROR_INVALID_ACL, FALSE);
  const mode_t mode = own_list ? pk::mode_of_access_list(descriptor->Dacl, true, 0700) : 0777;
  if (mkdir(path.c_str(), mode) != 0)
    return pk::fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : pk::error_from_errno(errno), FALSE);
  if (own_list) {
    if (!pk::set_mode_nofollow(path, mode)) return pk::fail_errno(FALSE);
  } else {
    pk::apply_inherited_access(path, true);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  if (fault_armed("RemoveDirectoryW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpPathName || !*lpPathName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpPathName);
  // A link is removed as itself, never the folder it points at: the platform removes a folder
  // link so, and Linux cannot tell a link to a folder from one to a file without following it.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (unlink(path.c_str()) != 0) return pk::fail_errno(FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (rmdir(path.c_str()) != 0)
    return pk::fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : pk::error_from_errno(errno), FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The last component may hold the wildcards "*" and "?"; a path without them finds itself.
// Names compare exactly, as Linux keeps them; the order is that of `order_names`.
WINBASEAPI HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (fault_armed("FindFirstFileW")) return pk::fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (!lpFileName || !*lpFileName || !lpFindFileData)
    return pk::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto find = std::make_shared<pk::FindObject>();
  std::string pattern;
  pk::split_pattern(pk::native_path(lpFileName), find->folder, pattern);
  if (pattern.empty()) return pk::fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (pattern.find_first_of("*?") == std::string::npos) {
    find->names.push_back(pattern);
  } else {
    DIR* dir = opendir(find->folder.c_str());
    if (!dir)
      return pk::fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : pk::error_from_errno(errno),
                      INVALID_HANDLE_VALUE);
    while (dirent* entry = readdir(dir))
      if (fnmatch(pattern.c_str(), entry->d_name, 0) == 0)
        find->names.push_back(entry->d_name);
    closedir(dir);
    pk::order_names(find->names);
  }
  if (!pk::next_entry(*find, lpFindFileData))
    return pk::fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  SetLastError(ERROR_SUCCESS);
  return pk::register_object(std::move(find));
}

WINBASEAPI BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  if (fault_armed("FindNextFileW")) return pk::fail(ERROR_NO_MORE_FILES, FALSE);
  auto find = pk::find_object_as<pk::FindObject>(hFindFile);
  if (!find || !lpFindFileData) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  if (!pk::next_entry(*find, lpFindFileData)) return pk::fail(ERROR_NO_MORE_FILES, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!pk::find_object_as<pk::FindObject>(hFindFile)) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  pk::release_object(hFindFile);
  return TRUE;
}

// The temporary folder is "Temp" below the platform root; it is created on first use.
WINBASEAPI DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  if (fault_armed("GetTempPathW")) return pk::fail(ERROR_PATH_NOT_FOUND, DWORD(0));
  std::string folder = pk::platform_root() + "/Temp";
  if (!pk::make_folders(folder)) return pk::fail_errno(DWORD(0));
  return pk::copy_out(pk::utf8_to_utf16(folder + "/"), lpBuffer, nBufferLength);
}

WINBASEAPI UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                        LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) return pk::fail(ERROR_INVALID_PARAMETER, UINT(0));
  if (fault_armed("GetTempFileNameW")) return pk::fail(ERROR_ACCESS_DENIED, UINT(0));
  std::u16string folder(reinterpret_cast<const char16_t*>(lpPathName));
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  std::u16string prefix;
  if (lpPrefixString)
    for (const char16_t* p = reinterpret_cast<const char16_t*>(lpPrefixString); *p && prefix.size() < 3; ++p) prefix += *p;
  auto name_for = [&](UINT number) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%X", number);
    return folder + prefix + pk::utf8_to_utf16(hex) + u".TMP";
  };
  auto copy = [&](const std::u16string& name) {
    if (name.size() + 1 > MAX_PATH) return false;
    std::copy(name.begin(), name.end(), reinterpret_cast<char16_t*>(lpTempFileName));
    lpTempFileName[name.size()] = 0;
    return true;
  };
  if (uUnique != 0) {
    const UINT number = uUnique & 0xFFFF;
    return copy(name_for(number)) ? number : pk::fail(ERROR_BUFFER_OVERFLOW, UINT(0));
  }
  // A number to start from that differs between processes and calls; then every number in turn
  // until a name is free. The file is made new, never opened through a link or over another.
  struct stat st{};
  if (stat(pk::native_path(reinterpret_cast<LPCWSTR>(folder.c_str())).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return pk::fail(ERROR_DIRECTORY, UINT(0));
  static std::atomic<UINT> counter{0};
  const UINT start = UINT(getpid()) * 2654435761u + counter.fetch_add(7919) + UINT(time(nullptr));
  for (UINT k = 0; k < 0xFFFF; ++k) {
    const UINT number = (start + k) % 0xFFFF + 1;
    const std::u16string name = name_for(number);
    if (name.size() + 1 > MAX_PATH) return pk::fail(ERROR_BUFFER_OVERFLOW, UINT(0));
    const std::string path = pk::native_path(reinterpret_cast<LPCWSTR>(name.c_str()));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      copy(name);
      return number;
    }
    if (errno != EEXIST) return pk::fail_errno(UINT(0));
  }
  return pk::fail(ERROR_FILE_EXISTS, UINT(0));
}
