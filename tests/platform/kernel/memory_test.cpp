// Global, local and heap memory.
#include "platform/testing/faults.h"

#include <gtest/gtest.h>
#include <win/winbase.h>

#include <cstring>

namespace {

using platform::testing::FaultScope;

TEST(GlobalMemory, MoveableBlocksLockUnlockAndKnowTheirSize) {
  // GHND asks for a moveable, zero-filled block. The handle is therefore not the address, and
  // GlobalLock is needed to reach the bytes.
  HGLOBAL block = GlobalAlloc(GHND, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 100u);
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(static_cast<void*>(bytes), block);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bytes[i], 0);  // zero-initialised
  std::memset(bytes, 0xAB, 100);
  // A second lock returns the same address and raises the lock count to two.
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_TRUE(GlobalUnlock(block));   // still locked once
  // Dropping the last lock returns FALSE with ERROR_SUCCESS. That tells it apart from unlocking a
  // block that is not locked at all, which is refused with ERROR_NOT_LOCKED.
  EXPECT_FALSE(GlobalUnlock(block));  // the last lock went
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(block), nullptr);
  // A freed handle is refused and handed back.
  EXPECT_EQ(GlobalFree(block), block);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST(GlobalMemory, MoveableBlocksResizeKeepingTheirBytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(block, nullptr);
  std::memset(GlobalLock(block), 0x5A, 4);
  GlobalUnlock(block);
  // Growing from 4 to 4000 keeps the handle and the first four bytes, and GMEM_ZEROINIT clears the
  // new bytes 4 to 3999.
  ASSERT_EQ(GlobalReAlloc(block, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
  EXPECT_EQ(GlobalSize(block), 4000u);
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(bytes[3], 0x5A);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[3999], 0);
  GlobalUnlock(block);
  {
    // The armed fault fails the shrink to 8 and leaves the block at 4000 bytes. The same kind of
    // shrink succeeds once the scope ends.
    FaultScope fault("GlobalReAlloc", 1);
    EXPECT_EQ(GlobalReAlloc(block, 8, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block), 4000u);  // kept as it was
  }
  ASSERT_EQ(GlobalReAlloc(block, 2, GMEM_MOVEABLE), block);
  EXPECT_EQ(GlobalSize(block), 2u);
  EXPECT_EQ(GlobalFree(block), nullptr);
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
  // A fixed block asked to become moveable is expected to give null.
  EXPECT_EQ(GlobalReAlloc(fixed, 8, GMEM_MOVEABLE), nullptr);
  GlobalFree(fixed);
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnAddress) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(block, nullptr);
  // For a fixed block the handle is the address, so locking returns the handle itself.
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalSize(block), 16u);
  EXPECT_EQ(GlobalFree(block), nullptr);
  HLOCAL local = LocalAlloc(LPTR, 8);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(local)[7], 0);
  EXPECT_EQ(LocalFree(local), nullptr);
  void* heap = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 32);
  ASSERT_NE(heap, nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heap));
}

TEST(GlobalMemory, ArmedAllocationsFail) {
  struct Case {
    const char* function;
    void* (*allocate)();
  } cases[] = {
      {"GlobalAlloc", [] { return static_cast<void*>(GlobalAlloc(GMEM_FIXED, 4)); }},
      {"LocalAlloc", [] { return static_cast<void*>(LocalAlloc(LMEM_FIXED, 4)); }},
      {"HeapAlloc", [] { return HeapAlloc(GetProcessHeap(), 0, 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    // Armed with 2: the first call succeeds, the second fails with ERROR_NOT_ENOUGH_MEMORY, and
    // the third succeeds again.
    FaultScope fault(c.function, 2);
    void* first = c.allocate();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(c.allocate(), nullptr);  // the second call fails
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    void* third = c.allocate();  // and only that one
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
  }
  // Only GlobalLock is armed, so the GHND allocation still succeeds and only the lock returns
  // null.
  FaultScope lock_fault("GlobalLock", 1);
  HGLOBAL block = GlobalAlloc(GHND, 4);
  EXPECT_EQ(GlobalLock(block), nullptr);
  GlobalFree(block);
}

}  // namespace
