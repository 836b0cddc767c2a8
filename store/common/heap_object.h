// Class-specific allocation on the process heap for the library's objects: allocation failure
// is an answer (a null pointer), never an exception across the library's boundary.
#pragma once

#include <win/winbase.h>

#include <new>

namespace zorbel {

struct HeapObject {
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return HeapAlloc(GetProcessHeap(), 0, size);
  }
  static void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
  }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
};

}  // namespace zorbel
