// The task allocator interface through which the shell's item lists are freed.
#pragma once

#include <win/unknwn.h>

struct IMalloc : IUnknown {
  virtual void* WINAPI Alloc(SIZE_T cb) = 0;
  virtual void* WINAPI Realloc(void* pv, SIZE_T cb) = 0;
  virtual void WINAPI Free(void* pv) = 0;
  virtual SIZE_T WINAPI GetSize(void* pv) = 0;
  virtual int WINAPI DidAlloc(void* pv) = 0;
  virtual void WINAPI HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

inline constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
