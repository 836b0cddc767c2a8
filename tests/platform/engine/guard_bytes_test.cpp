// Transfers on 1 and 4-bit surfaces that live in the caller's memory, fenced by canary bytes:
// every width and start bit, copies at every source offset, fills and masked operations. The
// pixels must match the model and no byte outside the surface may change.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "reference_model.h"

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kFence = 32;

// A surface over caller memory with fences before and after the bits.
struct Fenced {
  std::vector<uint8_t> memory;
  HBITMAP bitmap = nullptr;
  SURFOBJ* so = nullptr;
  Fenced(LONG w, LONG h, ULONG format, int bpp, uint8_t fill) {
    LONG stride = LONG((int64_t(w) * bpp + 7) / 8);  // tight rows: no padding to hide in
    memory.assign(kFence * 2 + size_t(stride) * h, kCanary);
    std::memset(memory.data() + kFence, fill, size_t(stride) * h);
    bitmap = EngCreateBitmap(SIZEL{w, h}, stride, format, BMF_TOPDOWN, memory.data() + kFence);
    so = bitmap ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr;
  }
  ~Fenced() {
    if (so) EngUnlockSurface(so);
    if (bitmap) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  }
  bool fences_intact() const {
    for (size_t i = 0; i < kFence; ++i)
      if (memory[i] != kCanary || memory[memory.size() - 1 - i] != kCanary) return false;
    return true;
  }
};

TEST(GuardBytes, SweepWidthsAndStartBits) {
  struct Format { ULONG format; int bpp; };
  for (Format f : {Format{BMF_1BPP, 1}, Format{BMF_4BPP, 4}}) {
    for (LONG width = 1; width <= 37; ++width) {
      for (LONG start = 0; start < 9; ++start) {
        for (LONG offset = 0; offset < 9; offset += 3) {
          for (ROP4 rop : {ROP4(0xCCCC), ROP4(0xF0F0), ROP4(0xAACC), ROP4(0x6666)}) {
            SCOPED_TRACE(testing::Message() << "bpp " << f.bpp << " width " << width << " start " << start
                                            << " source offset " << offset << " rop4 " << std::hex << rop);
            LONG surface_width = start + width;
            Fenced target(surface_width, 2, f.format, f.bpp, 0x3C);
            Fenced source(offset + width, 2, f.format, f.bpp, 0x96);
            Fenced mask(width, 2, BMF_1BPP, 1, 0xB2);
            ASSERT_NE(target.so, nullptr);
            host::Brush brush = host::Brush::solid(f.bpp == 1 ? 1 : 0x9);

            model::Image expected = model::read_surface(target.so);
            model::Image src_image = model::read_surface(source.so), mask_image = model::read_surface(mask.so);
            model::Operation op;
            op.rect = {start, 0, start + width, 2};
            op.source = &src_image;
            op.source_at = {offset, 0};
            op.mask = &mask_image;
            op.solid = true;
            op.solid_value = f.bpp == 1 ? 1 : 0x9;
            op.rop4 = rop;
            ASSERT_TRUE(model::bit_blt(expected, op));

            RECTL r = op.rect;
            POINTL at = op.source_at, mask_at{0, 0};
            ASSERT_TRUE(EngBitBlt(target.so, source.so, mask.so, nullptr, nullptr, &r, &at, &mask_at, brush.get(),
                                  nullptr, rop));
            EXPECT_TRUE(target.fences_intact());
            EXPECT_TRUE(source.fences_intact() && mask.fences_intact());
            model::Image got = model::read_surface(target.so);
            EXPECT_EQ(got.px, expected.px);
          }
        }
      }
    }
  }
}

}  // namespace
