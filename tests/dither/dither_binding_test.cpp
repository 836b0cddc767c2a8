// The module bound by path, its parameter block, and its refusals of bad arguments.

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dither_module.h"
#include "test_surfaces.h"

namespace dither_test {
namespace {

using dither::kFormat1bpp;
using dither::kFormat8bpp;

TEST(DitherBinding, ExportsTheFourEntryPointsAndNothingElse) {
  // A null handle means dlopen of the module path failed, and dlerror then gives the loader's
  // reason; bound() further needs all four dlsym lookups to have found their names.
  ASSERT_NE(module().handle(), nullptr) << dlerror();
  EXPECT_TRUE(module().bound());
  // Internal functions stay hidden behind the version script.
  EXPECT_EQ(dlsym(module().handle(), "_ZN6dither13screen_matrixENS_6ScreenEi"), nullptr);
  // A second internal symbol, checked the same way: only a null result from dlsym shows the symbol
  // is kept out of the module's dynamic table.
  EXPECT_EQ(dlsym(module().handle(), "_ZN6dither10screen_rowEPKhPhiiS1_iib"), nullptr);
}

// Runs every entry point with `block` and tells whether any accepted it; checks that a refusing
// call wrote nothing.
bool any_entry_accepts(const void* block) {
  // -7 is a sentinel that no real table side can take, so a refusing get_table that still wrote
  // either element is caught below.
  LONG size[2] = {-7, -7};
  // Asked with the same last two arguments that table_for passes, so an accepted block here is the
  // one the other tests read tables for.
  const BYTE* table = module().get_table(block, size, 255, 0);
  if (table == nullptr) {
    EXPECT_TRUE(size[0] == -7 && size[1] == -7) << "size written on refusal";
  }

  // The 0x5A fill lets a refusal be told from a write, though only the first byte is checked.
  BYTE brush[DITH_BRUSH_BYTES];
  std::memset(brush, 0x5A, sizeof brush);
  const BOOL brush_ok = module().get_brush(block, 128, brush, sizeof brush);
  if (!brush_ok) {
    EXPECT_EQ(brush[0], 0x5A);
  }

  // A fresh 20 x 4 pair for each call of this helper, so a refusal is judged against this
  // destination's own starting bytes.
  PaperAndBlack pair(20, 4);
  TestSurface &dst = pair.dst, &src = pair.src;
  // Snapshot taken before either conversion; the comparison below runs only when both refuse,
  // because an accepting call may legitimately change the destination.
  const std::vector<uint8_t> before = dst.storage();
  const POINTL phase{0, 0}, origin{0, 0};
  const RECTL rect{0, 0, 20, 4};
  const BOOL converted = module().convert(block, dst.so(), src.so(), &phase);
  const BOOL converted_ex =
      module().convert_ex(block, dst.so(), src.so(), &phase, &origin, DITH_SENSE_DOT_IS_ZERO, &rect);
  if (!converted && !converted_ex) {
    EXPECT_EQ(dst.storage(), before) << "written on refusal";
  }

  // The block is expected to be judged alike by every entry point, so a mixed result fails even
  // when each call looks right alone; returning `all` makes a partial acceptance count as a
  // refusal for the caller's check.
  const bool all = table && brush_ok && converted && converted_ex;
  const bool none = !table && !brush_ok && !converted && !converted_ex;
  EXPECT_TRUE(all || none) << "entry points disagree about the block";
  return all;
}

TEST(DitherParams, AcceptsKnownBlocksAndRefusesUnknownOrShortOnes) {
  struct Case {
    const char* name;
    DWORD size, version, screen, matrix;
    bool accepted;
  };
  // The first four DWORDs of a block are size, version, screen and matrix. Size 40 is accepted, so
  // a block longer than the known fields passes, while 15 is refused because it does not cover the
  // 16 bytes of those fields. Only version 1 passes here, screen value 2 is unknown, and Bayer
  // matrices 48 and 128 are refused beside the accepted 32.
  const Case cases[] = {
      {"default blue noise", 16, 1, DITH_SCREEN_BLUE_NOISE, DITH_MATRIX_DEFAULT, true},
      {"bayer 32", 16, 1, DITH_SCREEN_BAYER, 32, true},
      {"longer block of a later revision", 40, 1, DITH_SCREEN_BLUE_NOISE, 16, true},
      {"size zero", 0, 1, DITH_SCREEN_BLUE_NOISE, 0, false},
      {"one byte short", 15, 1, DITH_SCREEN_BLUE_NOISE, 0, false},
      {"version 0", 16, 0, DITH_SCREEN_BLUE_NOISE, 0, false},
      {"version 2", 16, 2, DITH_SCREEN_BLUE_NOISE, 0, false},
      {"unknown screen", 16, 1, 2, 0, false},
      {"matrix 48", 16, 1, DITH_SCREEN_BAYER, 48, false},
      {"matrix 128", 16, 1, DITH_SCREEN_BAYER, 128, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forty zeroed bytes, so the 40-byte case reads only zeros beyond the four fields and no
    // case's stated size runs past the buffer.
    BYTE block[40] = {};
    const DWORD fields[4] = {c.size, c.version, c.screen, c.matrix};
    std::memcpy(block, fields, sizeof fields);
    EXPECT_EQ(any_entry_accepts(block), c.accepted);
  }
  // A null block must be refused by every entry point.
  EXPECT_FALSE(any_entry_accepts(nullptr));
}

TEST(DitherParams, TableSideFollowsTheBlock) {
  const struct {
    DWORD matrix;
    LONG side;
  } cases[] = {{DITH_MATRIX_DEFAULT, 64}, {16, 16}, {32, 32}, {64, 64}};
  // For both screens DITH_MATRIX_DEFAULT yields a 64 x 64 table and the other matrix values give
  // the side directly; get_table reports it in both size elements.
  for (DWORD screen : {DITH_SCREEN_BLUE_NOISE, DITH_SCREEN_BAYER}) {
    for (const auto& c : cases) {
      const DITH_PARAMS block = params(screen, c.matrix);
      LONG size[2] = {0, 0};
      EXPECT_NE(module().get_table(&block, size, 0, 0), nullptr);
      EXPECT_EQ(size[0], c.side);
      EXPECT_EQ(size[1], c.side);
    }
  }
}

// A block at the very end of readable memory: the next byte is on a page that cannot be read, so
// any read past the stated size faults.
TEST(DitherParams, NeverReadsPastTheStatedSize) {
  const long page = sysconf(_SC_PAGESIZE);
  auto* base = static_cast<uint8_t*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  // The second page becomes unreadable, so base + page is the first faulting address and a block
  // copied to end there has nothing readable after it.
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);

  // A block that states size 8 holds only size and version; it must be refused from those eight
  // bytes alone, since its screen and matrix fields would lie in the protected page.
  const DWORD short_block[2] = {8, DITH_PARAMS_VERSION};
  std::memcpy(base + page - sizeof short_block, short_block, sizeof short_block);
  EXPECT_FALSE(any_entry_accepts(base + page - sizeof short_block));

  // An exact block, whose size field equals sizeof(DITH_PARAMS), ends at the boundary and must be
  // accepted: reading it in full touches only readable bytes.
  const DITH_PARAMS exact = params();
  std::memcpy(base + page - sizeof exact, &exact, sizeof exact);
  EXPECT_TRUE(any_entry_accepts(base + page - sizeof exact));
  munmap(base, 2 * page);
}

TEST(DitherRobustness, MalformedArgumentsAreRefusedWithoutWriting) {
  struct Case {
    const char* name;
    void (*spoil)(TestSurface& dst, TestSurface& src);
  };
  // Each case spoils one field of a record that is otherwise valid for a 21 x 6 conversion. The
  // last case raises the source height by one without enlarging its bits.
  const Case cases[] = {
      {"target not 1-bit", [](TestSurface& d, TestSurface&) { d.record().iBitmapFormat = kFormat8bpp; }},
      {"source not 8-bit", [](TestSurface&, TestSurface& s) { s.record().iBitmapFormat = kFormat1bpp; }},
      {"negative width", [](TestSurface& d, TestSurface&) { d.record().sizlBitmap.cx = -21; }},
      {"negative height", [](TestSurface&, TestSurface& s) { s.record().sizlBitmap.cy = -1; }},
      {"no first row", [](TestSurface& d, TestSurface&) { d.record().pvScan0 = nullptr; }},
      {"stride shorter than a row", [](TestSurface& d, TestSurface&) { d.record().lDelta = 2; }},
      // Six rows of 3 pixel bytes: the bits end one byte short of the last row's pixels.
      {"rows beyond the bits",
       [](TestSurface& d, TestSurface&) { d.record().cjBits = static_cast<ULONG>(5 * d.record().lDelta + 2); }},
      {"rows before the bits",
       [](TestSurface& d, TestSurface&) { d.record().pvBits = static_cast<uint8_t*>(d.record().pvBits) + 1; }},
      {"source rows beyond the bits",
       [](TestSurface&, TestSurface& s) { s.record().sizlBitmap.cy += 1; }},
  };
  const DITH_PARAMS block = params();
  const POINTL phase{3, 5}, origin{0, 0};
  const RECTL rect{0, 0, 21, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each case, so a spoiled field never carries over into the next case.
    PaperAndBlack pair(21, 6);
    TestSurface &dst = pair.dst, &src = pair.src;
    c.spoil(dst, src);
    // Snapshot taken after spoiling, so only writes made by the two refused conversions would
    // show.
    const std::vector<uint8_t> before = dst.storage();
    EXPECT_FALSE(module().convert(&block, dst.so(), src.so(), &phase));
    EXPECT_FALSE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin, 1, &rect));
    EXPECT_EQ(dst.storage(), before);
  }
}

TEST(DitherRobustness, NullPointersAndUnknownSenseAreRefused) {
  const DITH_PARAMS block = params();
  PaperAndBlack pair(9, 3);
  TestSurface &dst = pair.dst, &src = pair.src;
  const std::vector<uint8_t> before = dst.storage();
  const POINTL phase{0, 0}, origin{0, 0};
  const RECTL rect{0, 0, 9, 3};
  EXPECT_FALSE(module().convert(&block, nullptr, src.so(), &phase));
  EXPECT_FALSE(module().convert(&block, dst.so(), nullptr, &phase));
  EXPECT_FALSE(module().convert(&block, dst.so(), src.so(), nullptr));
  EXPECT_FALSE(module().convert_ex(&block, nullptr, src.so(), &phase, &origin, 1, &rect));
  EXPECT_FALSE(module().convert_ex(&block, dst.so(), nullptr, &phase, &origin, 1, &rect));
  EXPECT_FALSE(module().convert_ex(&block, dst.so(), src.so(), nullptr, &origin, 1, &rect));
  EXPECT_FALSE(module().convert_ex(&block, dst.so(), src.so(), &phase, nullptr, 1, &rect));
  EXPECT_FALSE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin, 1, nullptr));
  // Sense 1 is accepted in every other call of these tests; sense 2 must be refused.
  EXPECT_FALSE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin, 2, &rect));
  // A null size output makes get_table refuse and return null.
  EXPECT_EQ(module().get_table(&block, nullptr, 0, 0), nullptr);
  EXPECT_FALSE(module().get_brush(&block, 0, nullptr, DITH_BRUSH_BYTES));
  BYTE brush[DITH_BRUSH_BYTES] = {};
  // A buffer one byte shorter than DITH_BRUSH_BYTES is refused, and its first byte stays 0.
  EXPECT_FALSE(module().get_brush(&block, 0, brush, DITH_BRUSH_BYTES - 1));
  EXPECT_EQ(brush[0], 0);
  // No refused call in this test touched the destination.
  EXPECT_EQ(dst.storage(), before);
}

TEST(DitherRobustness, EmptySurfacesAndRectanglesConvertNothing) {
  const DITH_PARAMS block = params();
  const POINTL phase{0, 0}, origin{0, 0};
  // Zero width, zero height or both: conversion succeeds as a no-op rather than being refused, and
  // the destination bytes stay as they were.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{7, 0}, std::pair{0, 0}}) {
    TestSurface dst(kFormat1bpp, w, h), src(kFormat8bpp, w, h);
    const std::vector<uint8_t> before = dst.storage();
    const RECTL rect{0, 0, w, h};
    EXPECT_TRUE(module().convert(&block, dst.so(), src.so(), &phase));
    EXPECT_TRUE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin, 1, &rect));
    EXPECT_EQ(dst.storage(), before);
  }
  PaperAndBlack pair(12, 4);
  TestSurface &dst = pair.dst, &src = pair.src;
  const std::vector<uint8_t> before = dst.storage();
  // RECTL is left, top, right, bottom: (5,1)-(5,3) has zero width, (8,3)-(2,1) is inverted on both
  // axes, (12,0)-(40,4) starts at the 12-pixel right edge, and (-9,0)-(0,4) ends at the left edge.
  // None covers a pixel, so each must succeed and write nothing.
  const RECTL empty_and_inverted[] = {{5, 1, 5, 3}, {8, 3, 2, 1}, {12, 0, 40, 4}, {-9, 0, 0, 4}};
  for (const RECTL& rect : empty_and_inverted)
    EXPECT_TRUE(module().convert_ex(&block, dst.so(), src.so(), &phase, &origin, 1, &rect));
  EXPECT_EQ(dst.storage(), before);
}

}  // namespace
}  // namespace dither_test
