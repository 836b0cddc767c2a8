// Resources of a module, found through the table the module exports (see <win/rsrcdata.h>),
// strings from its string table, and the version information of a module file.
#include "platform/kernel/errors.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <win/rsrcdata.h>
#include <win/winuser.h>
#include <win/winver.h>

#include <cstring>
#include <dlfcn.h>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

const WIN_RESOURCE_TABLE* table_of(HMODULE module) {
  void* handle = loader_handle(module);
  if (!handle) return nullptr;
  return static_cast<const WIN_RESOURCE_TABLE*>(own_symbol(handle, WIN_RESOURCE_TABLE_SYMBOL));
}

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// An identifier is a number below 0x10000, "#" followed by decimal digits (the same number),
// or a name that compares without regard to case.
bool same_id(ULONG_PTR stored, LPCWSTR wanted) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(wanted);
  if (value >> 16 == 0) return stored == value;
  if (wanted[0] == u'#') {
    ULONG_PTR number = 0;
    for (const char16_t* p = wanted + 1; *p; ++p) {
      if (*p < u'0' || *p > u'9') return false;
      number = number * 10 + (*p - u'0');
    }
    return stored == number;
  }
  if (stored >> 16 == 0) return false;
  const char16_t* name = reinterpret_cast<const char16_t*>(stored);
  for (; *name && *wanted; ++name, ++wanted)
    if (upper(*name) != upper(*wanted)) return false;
  return *name == *wanted;
}

// With `any_language`, an entry of the wanted language wins, then a neutral one, then U.S.
// English, then the first one found.
HRSRC find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, bool any_language) {
  const WIN_RESOURCE_TABLE* table = table_of(module);
  if (!table) return fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC(nullptr));
  const WIN_RESOURCE_ENTRY* best = nullptr;
  int best_rank = 0;
  bool type_seen = false;
  for (DWORD i = 0; i < table->count; ++i) {
    const WIN_RESOURCE_ENTRY& entry = table->entries[i];
    if (!same_id(entry.type, type)) continue;
    type_seen = true;
    if (!same_id(entry.name, name)) continue;
    int rank = entry.language == language ? 4
               : !any_language            ? 0
               : entry.language == 0      ? 3
               : entry.language == 0x409  ? 2
                                          : 1;
    if (rank > best_rank) best = &entry, best_rank = rank;
  }
  if (!best)
    return fail(!type_seen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                : any_language ? ERROR_RESOURCE_NAME_NOT_FOUND
                               : ERROR_RESOURCE_LANG_NOT_FOUND,
                HRSRC(nullptr));
  return reinterpret_cast<HRSRC>(const_cast<WIN_RESOURCE_ENTRY*>(best));
}

// The entry behind a resource handle, when it belongs to the module's table.
const WIN_RESOURCE_ENTRY* entry_of(HMODULE module, HRSRC resource) {
  const WIN_RESOURCE_TABLE* table = table_of(module);
  auto* entry = reinterpret_cast<const WIN_RESOURCE_ENTRY*>(resource);
  if (!table || entry < table->entries || entry >= table->entries + table->count) return nullptr;
  return entry;
}

}  // namespace
}  // namespace platform::kernel

WINBASEAPI HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (fault_armed("FindResourceW")) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC(nullptr));
  if (!lpName || !lpType) return pk::fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
  return pk::find(hModule, lpType, lpName, 0, true);
}

WINBASEAPI HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                        WORD wLanguage) {
  if (fault_armed("FindResourceW")) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC(nullptr));
  if (!lpName || !lpType) return pk::fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
  return pk::find(hModule, lpType, lpName, wLanguage, false);
}

// The data stays where the module keeps it, so loading is handing out its address.
WINBASEAPI HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (fault_armed("LoadResource")) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, HGLOBAL(nullptr));
  const WIN_RESOURCE_ENTRY* entry = pk::entry_of(hModule, hResInfo);
  if (!entry) return pk::fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
  return const_cast<BYTE*>(entry->data);
}

WINBASEAPI LPVOID WINAPI LockResource(HGLOBAL hResData) {
  if (fault_armed("LockResource")) return nullptr;
  return hResData;
}

WINBASEAPI DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const WIN_RESOURCE_ENTRY* entry = pk::entry_of(hModule, hResInfo);
  if (!entry) return pk::fail(ERROR_INVALID_HANDLE, DWORD(0));
  return entry->size;
}

WINBASEAPI BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

// Strings live in blocks of sixteen: block (id / 16) + 1 holds them as counted UTF-16 strings.
WINBASEAPI int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                                  int cchBufferMax) {
  if (fault_armed("LoadStringW")) return pk::fail(ERROR_RESOURCE_NAME_NOT_FOUND, 0);
  if (!lpBuffer) return pk::fail(ERROR_INVALID_PARAMETER, 0);
  if (cchBufferMax > 0) lpBuffer[0] = 0;
  HRSRC block = FindResourceW(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
  if (!block) return 0;
  const WIN_RESOURCE_ENTRY* entry = pk::entry_of(hInstance, block);
  const BYTE* data = entry->data;
  const BYTE* end = data + entry->size;
  for (UINT k = 0; k < (uID & 15); ++k) {
    if (end - data < 2) return pk::fail(ERROR_RESOURCE_NAME_NOT_FOUND, 0);
    WORD count;
    std::memcpy(&count, data, 2);
    data += 2 + size_t(count) * 2;
  }
  WORD count = 0;
  if (end - data >= 2) std::memcpy(&count, data, 2);
  if (count == 0 || end - data < 2 + ptrdiff_t(count) * 2)
    return pk::fail(ERROR_RESOURCE_NAME_NOT_FOUND, 0);
  const WCHAR* text = reinterpret_cast<const WCHAR*>(data + 2);
  if (cchBufferMax == 0) {
    *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
    return count;
  }
  int copied = count < cchBufferMax ? count : cchBufferMax - 1;
  std::memcpy(lpBuffer, text, size_t(copied) * 2);
  lpBuffer[copied] = 0;
  return copied;
}

namespace platform::kernel {
namespace {

// The version block of a module file. A module already in the process is read where it is;
// another is mapped for the time of the call without calling its DllMain.
std::string version_block(LPCWSTR file) {
  if (!file || !*file) return fail(ERROR_INVALID_PARAMETER, std::string());
  std::string path = native_path(file);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return fail(ERROR_FILE_NOT_FOUND, std::string());
  std::string block;
  HMODULE module = reinterpret_cast<HMODULE>(handle);
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16))) {
    const WIN_RESOURCE_ENTRY* entry = entry_of(module, found);
    block.assign(reinterpret_cast<const char*>(entry->data), entry->size);
  } else {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  }
  dlclose(handle);
  return block;
}

WORD word_at(const BYTE* p) {
  WORD w;
  std::memcpy(&w, p, 2);
  return w;
}

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// One node of the version tree: its extent, key, value and first child.
struct VersionNode {
  const BYTE* start;
  size_t length;
  const char16_t* key;
  const BYTE* value;
  size_t value_bytes;
  WORD value_units;
  size_t children;  // offset of the first child from `start`
};

bool parse_node(const BYTE* start, size_t available, VersionNode& node) {
  if (available < 6) return false;
  node.start = start;
  node.length = word_at(start);
  if (node.length < 6 || node.length > available) return false;
  node.value_units = word_at(start + 2);
  WORD type = word_at(start + 4);
  size_t p = 6;
  node.key = reinterpret_cast<const char16_t*>(start + 6);
  while (p + 2 <= node.length && word_at(start + p) != 0) p += 2;
  if (p + 2 > node.length) return false;
  p = align4(p + 2);
  node.value = start + p;
  node.value_bytes = type == 1 ? size_t(node.value_units) * 2 : node.value_units;
  if (p + node.value_bytes > node.length) return false;
  node.children = align4(p + node.value_bytes);
  return true;
}

bool key_is(const char16_t* key, const char16_t* wanted, size_t wanted_length) {
  for (size_t i = 0; i < wanted_length; ++i)
    if (upper(key[i]) != upper(wanted[i])) return false;
  return key[wanted_length] == 0;
}

}  // namespace
}  // namespace platform::kernel

WINBASEAPI DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  if (fault_armed("GetFileVersionInfoSizeW")) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, DWORD(0));
  return DWORD(pk::version_block(lptstrFilename).size());
}

WINBASEAPI BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen,
                                           LPVOID lpData) {
  if (fault_armed("GetFileVersionInfoW")) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, FALSE);
  if (!lpData) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string block = pk::version_block(lptstrFilename);
  if (block.empty()) return FALSE;
  // A short buffer receives what fits; the node lengths then tell the reader where it ends.
  std::memcpy(lpData, block.data(), block.size() < dwLen ? block.size() : dwLen);
  if (block.size() > dwLen) {
    WORD fitted = WORD(dwLen);
    if (dwLen >= 2) std::memcpy(lpData, &fitted, 2);
  }
  return TRUE;
}

// "\" gives the fixed file information; "\StringFileInfo\040904B0\FileVersion" and the like
// walk the tree by keys, compared without regard to case.
WINBASEAPI BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer,
                                      PUINT puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  const BYTE* block = static_cast<const BYTE*>(pBlock);
  pk::VersionNode node;
  if (!pk::parse_node(block, pk::word_at(block), node)) return pk::fail(ERROR_INVALID_DATA, FALSE);
  const char16_t* p = lpSubBlock;
  for (;;) {
    while (*p == u'\\' || *p == u'/') ++p;
    if (!*p) break;
    const char16_t* end = p;
    while (*end && *end != u'\\' && *end != u'/') ++end;
    size_t offset = node.children;
    bool found = false;
    while (offset < node.length) {
      pk::VersionNode child;
      if (!pk::parse_node(node.start + offset, node.length - offset, child)) break;
      if (pk::key_is(child.key, p, size_t(end - p))) {
        node = child;
        found = true;
        break;
      }
      offset += pk::align4(child.length);
    }
    if (!found) return pk::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    p = end;
  }
  if (node.value_bytes == 0) return pk::fail(ERROR_RESOURCE_DATA_NOT_FOUND, FALSE);
  *lplpBuffer = const_cast<BYTE*>(node.value);
  if (puLen) *puLen = node.value_units;
  return TRUE;
}
