// The shell's special folders, all below the platform root:
//
//   ProgramData                          common application data (0x23)
//   ProgramData/Start Menu               common start menu (0x16)
//   Users/<user>/AppData/Roaming         application data (0x1A); Start Menu below it (0x0B)
//   Users/<user>/AppData/Local           local application data (0x1C)
//   Users/<user>/Documents, Desktop      documents (0x05), desktop (0x00)
//   Users/Public/Documents               common documents (0x2E)
//   Windows, Windows/System32            (0x24, 0x25)
//   Program Files                        (0x26)
//
// <user> is the Linux login name. These folders exist on an installed system, so the stand-in
// creates each one when it is first looked up.
#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <win/shlobj.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

std::string user_name() {
  passwd entry;
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  return "user";
}

std::optional<std::string> relative_folder(int csidl) {
  std::string user = "Users/" + user_name();
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_COMMON_APPDATA: return "ProgramData";
    case CSIDL_COMMON_STARTMENU: return "ProgramData/Start Menu";
    case CSIDL_COMMON_PROGRAMS: return "ProgramData/Start Menu/Programs";
    case CSIDL_APPDATA: return user + "/AppData/Roaming";
    case CSIDL_STARTMENU: return user + "/AppData/Roaming/Start Menu";
    case CSIDL_PROGRAMS: return user + "/AppData/Roaming/Start Menu/Programs";
    case CSIDL_LOCAL_APPDATA: return user + "/AppData/Local";
    case CSIDL_PERSONAL: return user + "/Documents";
    case CSIDL_DESKTOP: return user + "/Desktop";
    case CSIDL_COMMON_DOCUMENTS: return "Users/Public/Documents";
    case CSIDL_WINDOWS: return "Windows";
    case CSIDL_SYSTEM: return "Windows/System32";
    case CSIDL_PROGRAM_FILES: return "Program Files";
    default: return std::nullopt;
  }
}

// The folder's path as the platform hands it out, or nothing for an unknown folder number.
std::optional<std::u16string> special_folder(int csidl) {
  auto relative = relative_folder(csidl);
  if (!relative) return std::nullopt;
  std::string path = platform_root() + "/" + *relative;
  if (!make_folders(path)) return std::nullopt;
  return utf8_to_utf16(path);
}

// The task allocator: every block carries its size in front of it.
class TaskAllocator final : public IMalloc {
 public:
  HRESULT WINAPI QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The allocator lives as long as the process; the count only answers AddRef and Release.
  ULONG WINAPI AddRef() override { return ++references_; }
  ULONG WINAPI Release() override { return references_ > 1 ? --references_ : 1; }
  void* WINAPI Alloc(SIZE_T cb) override {
    auto* block = static_cast<SIZE_T*>(std::malloc(sizeof(SIZE_T) * 2 + cb));
    if (!block) return nullptr;
    block[0] = cb;
    return block + 2;
  }
  void* WINAPI Realloc(void* pv, SIZE_T cb) override {
    if (!pv) return Alloc(cb);
    auto* block = static_cast<SIZE_T*>(std::realloc(static_cast<SIZE_T*>(pv) - 2,
                                                    sizeof(SIZE_T) * 2 + cb));
    if (!block) return nullptr;
    block[0] = cb;
    return block + 2;
  }
  void WINAPI Free(void* pv) override {
    if (pv) std::free(static_cast<SIZE_T*>(pv) - 2);
  }
  SIZE_T WINAPI GetSize(void* pv) override {
    return pv ? static_cast<SIZE_T*>(pv)[-2] : SIZE_T(-1);
  }
  int WINAPI DidAlloc(void*) override { return -1; }
  void WINAPI HeapMinimize() override {}

 private:
  std::atomic<ULONG> references_{1};
};

TaskAllocator& task_allocator() {
  static TaskAllocator allocator;
  return allocator;
}

}  // namespace
}  // namespace platform::kernel

WINBASEAPI HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  if (fault_armed("SHGetMalloc")) return E_FAIL;
  pk::task_allocator().AddRef();
  *ppMalloc = &pk::task_allocator();
  return S_OK;
}

// The item list of a special folder holds one item: the folder's UTF-16 path with its
// terminator, followed by the empty item that ends every list.
WINBASEAPI HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  if (fault_armed("SHGetSpecialFolderLocation")) return E_FAIL;
  auto path = pk::special_folder(csidl);
  if (!path) return E_INVALIDARG;
  size_t text_bytes = (path->size() + 1) * 2;
  if (2 + text_bytes > 0xFFFF) return E_FAIL;
  auto* list = static_cast<BYTE*>(pk::task_allocator().Alloc(2 + text_bytes + 2));
  if (!list) return E_OUTOFMEMORY;
  USHORT cb = USHORT(2 + text_bytes), end = 0;
  std::memcpy(list, &cb, 2);
  std::memcpy(list + 2, path->c_str(), text_bytes);
  std::memcpy(list + 2 + text_bytes, &end, 2);
  *ppidl = reinterpret_cast<LPITEMIDLIST>(list);
  return S_OK;
}

// The path buffer holds MAX_PATH characters; a longer path is refused and the buffer emptied.
WINBASEAPI BOOL WINAPI SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  if (!pidl || fault_armed("SHGetPathFromIDListW")) return FALSE;
  const BYTE* item = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb;
  std::memcpy(&cb, item, 2);
  if (cb < 4 || cb % 2 != 0) return FALSE;
  size_t units = (cb - 2) / 2;
  if (units > MAX_PATH) return FALSE;
  std::memcpy(pszPath, item + 2, units * 2);
  pszPath[units - 1] = 0;
  return TRUE;
}

WINBASEAPI HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
  if (!pszPath) return E_INVALIDARG;
  pszPath[0] = 0;
  if (fault_armed("SHGetFolderPathW")) return E_FAIL;
  auto path = pk::special_folder(csidl);
  if (!path) return E_INVALIDARG;
  if (path->size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  pk::copy_out(*path, pszPath, MAX_PATH);
  return S_OK;
}

WINBASEAPI BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  if (fault_armed("SHGetSpecialFolderPathW")) return FALSE;
  auto path = pk::special_folder(csidl);
  if (!path || path->size() >= MAX_PATH) return FALSE;
  pk::copy_out(*path, pszPath, MAX_PATH);
  return TRUE;
}
