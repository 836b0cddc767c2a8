// Engine bitmaps: layout, handle checking, fault injection, run-length sources.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/surface.h"
#include "platform/host/host.h"
#include "platform/testing/faults.h"

namespace {

using platform::testing::FaultScope;

// The bitmap handle is reinterpreted as a surface handle, which is the type EngLockSurface and
// EngDeleteSurface take.
HSURF as_surf(HBITMAP b) { return reinterpret_cast<HSURF>(b); }

// Rows are rounded up to a multiple of 4 bytes. For example, 33 one-bit pixels need 5 bytes,
// giving 8, and 5 pixels at 24 bits need 15, giving 16. cjBits covers the 3 rows, and a top-down
// bitmap starts at its first byte.
TEST(EngCreateBitmap, ComputesAlignedStrideAndZeroFills) {
  struct Case { ULONG format; LONG width; LONG stride; };
  for (Case c : {Case{BMF_1BPP, 33, 8}, Case{BMF_4BPP, 9, 8}, Case{BMF_8BPP, 5, 8}, Case{BMF_16BPP, 3, 8},
                 Case{BMF_24BPP, 5, 16}, Case{BMF_32BPP, 3, 12}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    HBITMAP bm = EngCreateBitmap(SIZEL{c.width, 3}, 0, c.format, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bm, nullptr);
    SURFOBJ* so = EngLockSurface(as_surf(bm));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->lDelta, c.stride);
    EXPECT_EQ(so->cjBits, ULONG(3 * c.stride));
    EXPECT_EQ(so->pvScan0, so->pvBits);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    EXPECT_EQ(so->sizlBitmap.cx, c.width);
    std::vector<uint8_t> zero(so->cjBits, 0);
    EXPECT_EQ(std::memcmp(so->pvBits, zero.data(), zero.size()), 0);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(as_surf(bm)));
  }
}

// Width 10 at 8 bits rounds up to a 12-byte stride, negated for bottom-up. pvScan0 points at the
// last of the 4 rows, 36 bytes in.
TEST(EngCreateBitmap, BottomUpStartsAtTheLastRow) {
  host::Bitmap bm(10, 4, BMF_8BPP, /*top_down=*/false);
  SURFOBJ* so = bm.surface();
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->lDelta, -12);
  EXPECT_EQ(static_cast<uint8_t*>(so->pvScan0), static_cast<uint8_t*>(so->pvBits) + 3 * 12);
}

// For example, 100000 x 100000 pixels at 4 bytes each exceeds 32 bits. A 0x7FFFFFFF-wide row at 4
// bytes overflows on its own. A stride of 9 cannot hold 10 bytes, and a run-length format comes
// with no data pointer.
TEST(EngCreateBitmap, RefusesBadSizes) {
  struct Case { const char* name; SIZEL size; LONG stride; ULONG format; };
  for (Case c : {Case{"zero width", {0, 5}, 0, BMF_8BPP}, Case{"negative height", {5, -1}, 0, BMF_8BPP},
                 Case{"unknown format", {5, 5}, 0, 42}, Case{"stride too small", {10, 2}, 9, BMF_8BPP},
                 Case{"byte count overflows", {100000, 100000}, 0, BMF_32BPP},
                 Case{"row overflows", {0x7FFFFFFF, 1}, 0, BMF_32BPP},
                 Case{"run-length without data", {4, 4}, 10, BMF_8RLE}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EngCreateBitmap(c.size, c.stride, c.format, BMF_TOPDOWN, nullptr), nullptr);
  }
}

// live_surface_count shows that exactly one bitmap remains live once the stale one is gone.
// Foreign handles include null, a stack address and an arbitrary number.
TEST(EngLockSurface, StaleDeletedAndForeignHandlesFail) {
  size_t live = engine::live_surface_count();
  HBITMAP bm = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(bm, nullptr);
  ASSERT_TRUE(EngDeleteSurface(as_surf(bm)));
  EXPECT_EQ(EngLockSurface(as_surf(bm)), nullptr);
  EXPECT_FALSE(EngDeleteSurface(as_surf(bm)));
  // The slot is reused by the next bitmap; the old handle must still not reach it.
  HBITMAP next = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, bm);
  EXPECT_EQ(EngLockSurface(as_surf(bm)), nullptr);
  EXPECT_EQ(engine::live_surface_count(), live + 1);
  EXPECT_TRUE(EngDeleteSurface(as_surf(next)));
  EXPECT_EQ(engine::live_surface_count(), live);

  int local = 0;
  for (HSURF foreign : {HSURF(nullptr), reinterpret_cast<HSURF>(&local), reinterpret_cast<HSURF>(uintptr_t(0x12345))})
    EXPECT_EQ(EngLockSurface(foreign), nullptr);
  EngUnlockSurface(nullptr);  // harmless
}

// The scope counts calls to the named entry point and fails only the given one. Surfaces that were
// created are still deleted so the live count stays balanced.
TEST(FaultInjection, FailsTheNthCallOnly) {
  {
    FaultScope fault("EngCreateBitmap", 2);
    HBITMAP first = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, 0, nullptr);
    HBITMAP second = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, 0, nullptr);
    HBITMAP third = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, 0, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(fault.calls(), 3);
    EXPECT_EQ(fault.failed(), 1);
    EngDeleteSurface(as_surf(first));
    EngDeleteSurface(as_surf(third));
  }
  HBITMAP after = EngCreateBitmap(SIZEL{1, 1}, 0, BMF_1BPP, 0, nullptr);
  EXPECT_NE(after, nullptr) << "the fault ends with its scope";
  {
    // Only the first lock in the scope fails; the next one on the same handle succeeds.
    FaultScope fault("EngLockSurface", 1);
    EXPECT_EQ(EngLockSurface(as_surf(after)), nullptr);
    SURFOBJ* so = EngLockSurface(as_surf(after));
    EXPECT_NE(so, nullptr);
    EngUnlockSurface(so);
  }
  EngDeleteSurface(as_surf(after));
}

// The failed call must not write. The second call in the scope is not the first, so it succeeds,
// and its fill is checked after the scope ends.
TEST(FaultInjection, FailedBitBltLeavesTheTargetAlone) {
  host::Bitmap target(16, 2, BMF_8BPP);
  host::Brush brush = host::Brush::solid(0x77);
  RECTL r{0, 0, 16, 2};
  {
    FaultScope fault("EngBitBlt", 1);
    EXPECT_FALSE(EngBitBlt(target.surface(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
    EXPECT_EQ(target.row(0)[0], 0);
    EXPECT_TRUE(EngBitBlt(target.surface(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  }
  EXPECT_EQ(target.row(1)[15], 0x77);
}

// Run-length sources are decoded on read: runs, absolute runs with padding, end of line,
// delta, end of bitmap; rows the stream skips read as index 0.
TEST(RunLengthSource, DecodesEightAndFourBitStreams) {
  // Bottom-up 6x3: line 0 is the bottom row.
  const uint8_t rle8[] = {
      0x03, 0x11, 0x00, 0x03, 0x21, 0x22, 0x23, 0x00,  // bottom: 11 11 11 21 22 23 (absolute, padded)
      0x00, 0x00,                                      // end of line
      0x00, 0x02, 0x02, 0x01,                          // delta: right 2, up 1 (skips the middle row)
      0x02, 0x44, 0x00, 0x01};                         // top: 0 0 44 44, then end of bitmap
  HBITMAP rle = EngCreateBitmap(SIZEL{6, 3}, LONG(sizeof(rle8)), BMF_8RLE, 0, const_cast<uint8_t*>(rle8));
  ASSERT_NE(rle, nullptr);
  SURFOBJ* src = EngLockSurface(as_surf(rle));
  host::Bitmap target(6, 3, BMF_8BPP);
  RECTL r{0, 0, 6, 3};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(target.surface(), src, nullptr, nullptr, &r, &at));
  const uint8_t want[3][6] = {{0, 0, 0x44, 0x44, 0, 0}, {0, 0, 0, 0, 0, 0}, {0x11, 0x11, 0x11, 0x21, 0x22, 0x23}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(target.row(y)[x], want[y][x]) << x << "," << y;
  EngUnlockSurface(src);
  EngDeleteSurface(as_surf(rle));

  // This stream is top-down and one row high, so the stream's only line is row 0 of the target.
  const uint8_t rle4[] = {0x05, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x01};  // 1 2 1 2 1 3 4 5
  HBITMAP rle4bm = EngCreateBitmap(SIZEL{8, 1}, LONG(sizeof(rle4)), BMF_4RLE, BMF_TOPDOWN, const_cast<uint8_t*>(rle4));
  ASSERT_NE(rle4bm, nullptr);
  src = EngLockSurface(as_surf(rle4bm));
  host::Bitmap t4(8, 1, BMF_8BPP);
  r = {0, 0, 8, 1};
  ASSERT_TRUE(EngCopyBits(t4.surface(), src, nullptr, nullptr, &r, &at));
  const uint8_t want4[8] = {1, 2, 1, 2, 1, 3, 4, 5};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(t4.row(0)[x], want4[x]) << x;
  EngUnlockSurface(src);
  EngDeleteSurface(as_surf(rle4bm));
}

// The copy must succeed, and one pixel from the long run is checked: the run fills the bottom row
// up to the width and stops there.
TEST(RunLengthSource, BrokenStreamsNeverReadOrWriteOutside) {
  // Runs far longer than a row, deltas past the picture, absolute runs past the data.
  const uint8_t broken[] = {0xFF, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x03, 0x02, 0x00, 0x40, 0x01};
  HBITMAP bm = EngCreateBitmap(SIZEL{3, 2}, LONG(sizeof(broken)), BMF_8RLE, 0, const_cast<uint8_t*>(broken));
  ASSERT_NE(bm, nullptr);
  SURFOBJ* src = EngLockSurface(as_surf(bm));
  host::Bitmap target(3, 2, BMF_8BPP);
  RECTL r{0, 0, 3, 2};
  POINTL at{0, 0};
  EXPECT_TRUE(EngCopyBits(target.surface(), src, nullptr, nullptr, &r, &at));
  EXPECT_EQ(target.row(1)[2], 1);  // bottom row filled by the long run, clipped at the width
  EngUnlockSurface(src);
  EngDeleteSurface(as_surf(bm));
}

}  // namespace
