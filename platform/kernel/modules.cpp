// Module loading over the dynamic loader, with DllMain notifications and built-in modules.
#include "platform/kernel/modules.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <win/shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

struct BuiltinExport {
  const char* name;
  FARPROC proc;
};

struct BuiltinModule {
  const char* name;
  const BuiltinExport* exports;
  size_t count;
};

const BuiltinExport shfolder_exports[] = {
    {"SHGetFolderPathW", reinterpret_cast<FARPROC>(&SHGetFolderPathW)},
};
const BuiltinExport shell32_exports[] = {
    {"SHGetFolderPathW", reinterpret_cast<FARPROC>(&SHGetFolderPathW)},
    {"SHGetSpecialFolderPathW", reinterpret_cast<FARPROC>(&SHGetSpecialFolderPathW)},
    {"SHGetMalloc", reinterpret_cast<FARPROC>(&SHGetMalloc)},
    {"SHGetSpecialFolderLocation", reinterpret_cast<FARPROC>(&SHGetSpecialFolderLocation)},
    {"SHGetPathFromIDListW", reinterpret_cast<FARPROC>(&SHGetPathFromIDListW)},
};
const BuiltinModule builtin_modules[] = {
    {"shfolder.dll", shfolder_exports, std::size(shfolder_exports)},
    {"shell32.dll", shell32_exports, std::size(shell32_exports)},
};

const BuiltinModule* builtin_of(HMODULE module) {
  for (const auto& builtin : builtin_modules)
    if (reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&builtin)) == module) return &builtin;
  return nullptr;
}

// A bare name (no folder) of a built-in module, compared without regard to case, with or
// without its ".dll".
const BuiltinModule* builtin_named(std::string name) {
  if (name.find('/') != std::string::npos) return nullptr;
  std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  for (const auto& builtin : builtin_modules)
    if (name == builtin.name || name + ".dll" == builtin.name) return &builtin;
  return nullptr;
}

// Modules loaded through LoadLibraryW, with the number of loads not yet released. The lock is
// recursive because a DllMain may load other modules.
std::recursive_mutex loader_mutex;
std::map<void*, int>& load_counts() {
  static auto* counts = new std::map<void*, int>;
  return *counts;
}

void* main_program() {
  static void* handle = dlopen(nullptr, RTLD_LAZY);
  return handle;
}

link_map* link_map_of(void* handle) {
  link_map* map = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

DllMainProc dll_main_of(void* handle) {
  return reinterpret_cast<DllMainProc>(own_symbol(handle, "DllMain"));
}

// A path with a folder in it, made absolute against the current folder. The loader keeps the
// name it was given, and a module's file name must name the same file after the current
// folder changes; a bare name is left for the loader's own search.
std::string absolute_module_path(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('/') == std::string::npos) return path;
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return path;
  return std::string(folder) + "/" + path;
}

// The file mapped at `address`, as the system named it when the module was mapped: an
// absolute path, whatever name the loader was given and wherever the process is now.
std::string mapped_file(const void* address) {
  std::string found;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return found;
  char line[4096 + 128];
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0;
    int name_at = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &name_at) < 2 || name_at == 0) continue;
    if (at < start || at >= end || line[name_at] != '/') continue;
    found = line + name_at;
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    break;
  }
  std::fclose(maps);
  return found;
}

}  // namespace

void* loader_handle(HMODULE module) {
  if (!module) return main_program();
  if (builtin_of(module)) return nullptr;
  return module;
}

void* own_symbol(void* handle, const char* symbol) {
  void* address = dlsym(handle, symbol);
  if (!address) return nullptr;
  Dl_info info;
  link_map* owner = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
  return owner == link_map_of(handle) ? address : nullptr;
}

}  // namespace platform::kernel

WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  if (fault_armed("LoadLibraryW")) return pk::fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  if (!lpLibFileName || !*lpLibFileName) return pk::fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
  std::string path = pk::native_path(lpLibFileName);
  if (const auto* builtin = pk::builtin_named(path))
    return reinterpret_cast<HMODULE>(const_cast<pk::BuiltinModule*>(builtin));
  path = pk::absolute_module_path(path);
  std::lock_guard lock(pk::loader_mutex);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return pk::fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  if (pk::load_counts()[handle]++ == 0) {
    if (auto dll_main = pk::dll_main_of(handle)) {
      HINSTANCE instance = reinterpret_cast<HINSTANCE>(handle);
      if (!dll_main(instance, DLL_PROCESS_ATTACH, nullptr)) {
        // A module that refuses to attach is told to detach and is unloaded again.
        dll_main(instance, DLL_PROCESS_DETACH, nullptr);
        pk::load_counts().erase(handle);
        dlclose(handle);
        return pk::fail(ERROR_DLL_INIT_FAILED, HMODULE(nullptr));
      }
    }
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HMODULE>(handle);
}

WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  if (pk::builtin_of(hLibModule)) return TRUE;
  std::lock_guard lock(pk::loader_mutex);
  auto it = pk::load_counts().find(hLibModule);
  if (it == pk::load_counts().end()) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  if (--it->second == 0) {
    pk::load_counts().erase(it);
    if (auto dll_main = pk::dll_main_of(hLibModule))
      dll_main(reinterpret_cast<HINSTANCE>(hLibModule), DLL_PROCESS_DETACH, nullptr);
  }
  dlclose(hLibModule);
  return TRUE;
}

// Exports are found by name only; ordinals need the platform's own module format.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (fault_armed("GetProcAddress")) return pk::fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  if (!lpProcName || (reinterpret_cast<ULONG_PTR>(lpProcName) >> 16) == 0)
    return pk::fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  if (const auto* builtin = pk::builtin_of(hModule)) {
    for (size_t i = 0; i < builtin->count; ++i)
      if (std::strcmp(builtin->exports[i].name, lpProcName) == 0) return builtin->exports[i].proc;
    return pk::fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  }
  void* address = pk::own_symbol(pk::loader_handle(hModule), lpProcName);
  if (!address) return pk::fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  return reinterpret_cast<FARPROC>(address);
}

WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return reinterpret_cast<HMODULE>(pk::main_program());
  std::string path = pk::native_path(lpModuleName);
  if (const auto* builtin = pk::builtin_named(path))
    return reinterpret_cast<HMODULE>(const_cast<pk::BuiltinModule*>(builtin));
  path = pk::absolute_module_path(path);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return pk::fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  dlclose(handle);  // the handle stays valid: the module was loaded before this call
  return reinterpret_cast<HMODULE>(handle);
}

// The reference count is never changed: the stand-in behaves as if
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT were always given.
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  *phModule = nullptr;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    *phModule = GetModuleHandleW(lpModuleName);
    return *phModule ? TRUE : FALSE;
  }
  Dl_info info;
  link_map* owner = nullptr;
  if (!dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || !owner)
    return pk::fail(ERROR_MOD_NOT_FOUND, FALSE);
  if (owner == pk::link_map_of(pk::main_program()) || !owner->l_name || !*owner->l_name) {
    *phModule = reinterpret_cast<HMODULE>(pk::main_program());
    return TRUE;
  }
  void* handle = dlopen(owner->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return pk::fail(ERROR_MOD_NOT_FOUND, FALSE);
  dlclose(handle);
  *phModule = reinterpret_cast<HMODULE>(handle);
  return TRUE;
}

// Copies the module's file path, always absolute; a path that does not fit is cut to
// nSize - 1 characters, terminated, and reported with ERROR_INSUFFICIENT_BUFFER and the result
// nSize. A module that LoadLibraryW loaded carries the absolute name it was loaded by; one the
// loader found by a relative name of its own is named by the file the system mapped, since the
// current folder may have changed since.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (fault_armed("GetModuleFileNameW")) return pk::fail(ERROR_MOD_NOT_FOUND, DWORD(0));
  std::string path;
  if (const auto* builtin = pk::builtin_of(hModule)) {
    path = pk::platform_root() + "/Windows/System32/" + builtin->name;
  } else {
    void* handle = pk::loader_handle(hModule);
    link_map* map = pk::link_map_of(handle);
    if (!map) return pk::fail(ERROR_MOD_NOT_FOUND, DWORD(0));
    if (handle == pk::main_program() || !map->l_name || !*map->l_name) {
      char buffer[4096];
      ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
      if (n <= 0) return pk::fail_errno(DWORD(0));
      path.assign(buffer, size_t(n));
    } else {
      path = map->l_name;
      if (path[0] != '/') path = pk::mapped_file(map->l_ld);
      if (path.empty()) return pk::fail(ERROR_MOD_NOT_FOUND, DWORD(0));
    }
  }
  std::u16string wide = pk::utf8_to_utf16(path);
  if (!lpFilename || nSize == 0) return pk::fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  if (wide.size() + 1 > nSize) {
    wide.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = 0;
    return pk::fail(ERROR_INSUFFICIENT_BUFFER, nSize);
  }
  pk::copy_out(wide, lpFilename, nSize);
  SetLastError(ERROR_SUCCESS);
  return DWORD(wide.size());
}
