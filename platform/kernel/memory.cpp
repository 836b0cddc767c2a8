// Global, local and heap memory.
//
// A fixed block's handle is its address; a moveable block's handle is a separate token that
// GlobalLock turns into the address. Every live block is in one table, so that a handle that
// was never handed out, or was freed already, is refused instead of corrupting memory. Local
// memory shares the implementation: on the platform both lead to the same heap.
#include "platform/kernel/errors.h"
#include "platform/testing/faults.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace {

struct Block {
  void* data;
  SIZE_T size;
  bool moveable;
  DWORD locks = 0;
};

std::mutex memory_mutex;
std::unordered_map<void*, Block>& blocks() {
  static auto* table = new std::unordered_map<void*, Block>;
  return *table;
}

HGLOBAL allocate(UINT flags, SIZE_T bytes, const char* function) {
  if (fault_armed(function)) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  // A block of 0 bytes still has an address of its own.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                       : std::malloc(bytes ? bytes : 1);
  if (!data) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  bool moveable = flags & GMEM_MOVEABLE;
  void* handle = moveable ? static_cast<void*>(new char) : data;
  std::lock_guard lock(memory_mutex);
  blocks().emplace(handle, Block{data, bytes, moveable});
  return handle;
}

HGLOBAL release(HGLOBAL handle) {
  if (!handle) return nullptr;
  Block block;
  {
    std::lock_guard lock(memory_mutex);
    auto it = blocks().find(handle);
    if (it == blocks().end()) return pk::fail(ERROR_INVALID_HANDLE, handle);
    block = it->second;
    blocks().erase(it);
  }
  std::free(block.data);
  if (block.moveable) delete static_cast<char*>(handle);
  return nullptr;
}

}  // namespace

WINBASEAPI HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  return allocate(uFlags, dwBytes, "GlobalAlloc");
}

WINBASEAPI HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return release(hMem); }

WINBASEAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  if (fault_armed("GlobalReAlloc")) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  std::lock_guard lock(memory_mutex);
  auto it = blocks().find(hMem);
  if (it == blocks().end()) return pk::fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
  Block& block = it->second;
  // A fixed block, or a locked one without leave to move, keeps its address: refused here
  // rather than resized in place.
  if (!block.moveable || (block.locks && !(uFlags & GMEM_MOVEABLE)))
    return pk::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  void* data = std::realloc(block.data, dwBytes ? dwBytes : 1);
  if (!data) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL(nullptr));
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > block.size)
    std::memset(static_cast<char*>(data) + block.size, 0, dwBytes - block.size);
  block.data = data;
  block.size = dwBytes;
  return hMem;
}

WINBASEAPI LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  if (fault_armed("GlobalLock")) return pk::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  std::lock_guard lock(memory_mutex);
  auto it = blocks().find(hMem);
  if (it == blocks().end()) return pk::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  if (it->second.moveable) ++it->second.locks;
  return it->second.data;
}

// Returns non-zero while the block stays locked; 0 with ERROR_SUCCESS when the last lock went,
// and 0 with ERROR_NOT_LOCKED when it was not locked.
WINBASEAPI BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard lock(memory_mutex);
  auto it = blocks().find(hMem);
  if (it == blocks().end()) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  if (!it->second.moveable) return TRUE;
  if (it->second.locks == 0) return pk::fail(ERROR_NOT_LOCKED, FALSE);
  if (--it->second.locks > 0) return TRUE;
  return pk::fail(ERROR_SUCCESS, FALSE);
}

WINBASEAPI SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  std::lock_guard lock(memory_mutex);
  auto it = blocks().find(hMem);
  if (it == blocks().end()) return pk::fail(ERROR_INVALID_HANDLE, SIZE_T(0));
  return it->second.size;
}

WINBASEAPI HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return allocate(uFlags, uBytes, "LocalAlloc");
}

WINBASEAPI HLOCAL WINAPI LocalFree(HLOCAL hMem) { return release(hMem); }

// One process heap; its blocks are fixed blocks of the same table.
WINBASEAPI HANDLE WINAPI GetProcessHeap(void) {
  static char heap;
  return &heap;
}

WINBASEAPI LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (hHeap != GetProcessHeap()) return pk::fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  return allocate(GMEM_FIXED | ((dwFlags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0), dwBytes,
                  "HeapAlloc");
}

WINBASEAPI BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  if (hHeap != GetProcessHeap()) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  return release(lpMem) == nullptr ? TRUE : FALSE;
}
