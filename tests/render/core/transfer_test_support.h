// Shared pieces of the transfer tests: a context bound to the dither module, kind-13 brushes
// realised from a pattern bitmap, and the screening model.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/dither_library.h"
#include "core/rip_context.h"
#include "grey_model.h"
#include "render_test_support.h"

namespace transfer_test {

// A context as the lifecycle makes it, with the dither module bound and its 16 x 16 screen read.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::u16string path = render_test::wide(DITHER_MODULE_PATH);
    bind_dither_library(path.c_str());
    ASSERT_TRUE(dither_library_bound());
    ctx_.info = render_test::record(&block_);
    LONG side[2] = {0, 0};
    const BYTE* t = current_dither_library().GetTable(&block_, side, 255, 0);
    ASSERT_TRUE(t != nullptr && side[0] == 16 && side[1] == 16);
    table_.assign(t, t + 256);
  }
  void TearDown() override {
    if (ctx_.StampMask) EngDeleteSurface(reinterpret_cast<HSURF>(ctx_.StampMask));
    release_watermark_picture(&ctx_);
    unbind_dither_library();
  }

  DITH_PARAMS block_ = render_test::dither_block(DITH_SCREEN_BLUE_NOISE, 16);
  RipContext ctx_{};
  std::vector<uint8_t> table_;
};

// The driver's record for a 1-bit pattern with a two-colour palette, rows top-down.
struct PatternRecord {
  std::vector<uint8_t> bytes;

  static PatternRecord one_bit(LONG w, LONG h, const std::vector<uint8_t>& bits_rows,
                               ULONG colour0, ULONG colour1, ULONG kind = RealisedBrushKindPattern) {
    const size_t stride = (size_t(w) + 31) / 32 * 4;
    PatternRecord r;
    r.bytes.assign(RealisedBrushBitsOffset + stride * h + 8, 0);
    RealisedBrush head{};
    head.width = w;
    head.height = h;
    head.format = BMF_1BPP;
    head.flags = RealisedBrushTopDown;
    head.paletteCount = 2;
    head.paletteOffset = ULONG(RealisedBrushBitsOffset + stride * h);
    head.kind = kind;
    std::memcpy(r.bytes.data(), &head, sizeof head);
    for (LONG y = 0; y < h; ++y)
      for (size_t i = 0; i < stride && i < bits_rows.size() / h; ++i)
        r.bytes[RealisedBrushBitsOffset + y * stride + i] = bits_rows[y * (bits_rows.size() / h) + i];
    std::memcpy(r.bytes.data() + head.paletteOffset, &colour0, 4);
    std::memcpy(r.bytes.data() + head.paletteOffset + 4, &colour1, 4);
    return r;
  }
  const RealisedBrush* get() const { return reinterpret_cast<const RealisedBrush*>(bytes.data()); }
};

// The driver's realisation callback: copies the record named by `context`.
inline BOOL realise_from_record(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, void* context) {
  const auto* record = static_cast<const PatternRecord*>(context);
  void* out = BRUSHOBJ_pvAllocRbrush(pbo, ULONG(record->bytes.size()));
  if (!out) return FALSE;
  std::memcpy(out, record->bytes.data(), record->bytes.size());
  return TRUE;
}

// A 24-bit pixel of three zero bytes.
inline bool is_black(const host::Bitmap& b, LONG x, LONG y) {
  const uint8_t* p = b.row(y) + 3 * x;
  return (p[0] | p[1] | p[2]) == 0;
}

inline void fill_bytes(const host::Bitmap& b, uint8_t value) {
  const SURFOBJ* so = b.surface();
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
    std::memset(b.row(y), value, size_t(so->lDelta < 0 ? -so->lDelta : so->lDelta));
}

inline bool same_pixels(const host::Bitmap& a, const host::Bitmap& b, LONG width_bytes, LONG rows,
                        LONG b_first_row = 0) {
  for (LONG y = 0; y < rows; ++y)
    if (std::memcmp(a.row(y), b.row(y + b_first_row), size_t(width_bytes)) != 0) return false;
  return true;
}

}  // namespace transfer_test
