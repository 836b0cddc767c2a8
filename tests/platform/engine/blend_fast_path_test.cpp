// The alpha blend's colour fast path (32-bit sources over 24 and 32-bit targets, SIMD kernels)
// against the general per-pixel path on seeded random cases: same bytes, padding included.
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "platform/engine/rop.h"
#include "platform/engine/transfer.h"
#include "test_surfaces.h"

namespace {

struct Blended {
  BOOL result = FALSE;
  std::vector<uint8_t> bytes;
};

// One blend onto a fresh target (the same random surface each time: the generator is copied),
// with the fast paths and the wide kernels as given.
Blended blend_once(testsupport::Rng target_rng, LONG w, LONG h, ULONG format, const host::Bitmap& source,
                   XLATEOBJ* xlate, CLIPOBJ* clip, RECTL dest, RECTL src, BLENDOBJ blend, bool fast, bool wide) {
  engine::set_fast_paths_enabled(fast);
  engine::set_wide_kernels_enabled(wide);
  host::Bitmap target = testsupport::random_bitmap(target_rng, w, h, format);
  Blended out;
  out.result = EngAlphaBlend(target.surface(), source.surface(), clip, xlate, &dest, &src, &blend);
  out.bytes = testsupport::surface_bytes(target.surface());
  engine::set_fast_paths_enabled(true);
  engine::set_wide_kernels_enabled(true);
  return out;
}

TEST(AlphaBlendFastPath, AgreesWithThePerPixelPath) {
  const uint32_t base = testsupport::base_seed(20271216u);
  for (uint32_t i = 0; i < 600; ++i) {
    testsupport::Rng rng(base + i);
    const ULONG tf = rng.pick<ULONG>({BMF_24BPP, BMF_32BPP});
    const LONG tw = rng.range(1, 45), th = rng.range(1, 5), sw = rng.range(1, 40), sh = rng.range(1, 5);
    const testsupport::Rng target_rng(rng.bits());
    host::Bitmap source = testsupport::random_bitmap(rng, sw, sh, BMF_32BPP);
    testsupport::Translation t = testsupport::random_translation(rng, 32, tf);
    RECTL src{rng.range(0, sw - 1), rng.range(0, sh - 1), sw, sh};
    // Most cases at the source's own size, where the rows are contiguous; some scaled.
    const LONG l = rng.range(-3, tw - 1), top = rng.range(-2, th - 1);
    RECTL dest = rng.chance(60) ? RECTL{l, top, l + (src.right - src.left), top + (src.bottom - src.top)}
                                : RECTL{l, top, l + rng.range(1, 2 * tw), top + rng.range(1, 2 * th)};
    std::optional<host::Clip> clip;
    if (rng.chance(40)) clip.emplace(host::Clip::rect(RECTL{rng.range(0, tw), rng.range(0, th), rng.range(0, tw + 2), rng.range(0, th + 2)}));
    const BYTE constant = rng.pick<BYTE>({0, 1, 127, 128, 254, 255, BYTE(rng.range(0, 255))});
    const BYTE format = rng.chance(60) ? AC_SRC_ALPHA : 0;
    BLENDOBJ blend{{AC_SRC_OVER, 0, constant, format}};
    XLATEOBJ* xo = t.xlate.get();
    CLIPOBJ* co = clip ? clip->get() : nullptr;
    Blended general = blend_once(target_rng, tw, th, tf, source, xo, co, dest, src, blend, false, false);
    for (bool wide : {false, true}) {
      Blended fast = blend_once(target_rng, tw, th, tf, source, xo, co, dest, src, blend, true, wide);
      ASSERT_EQ(fast.result, general.result) << "seed " << base + i;
      ASSERT_EQ(fast.bytes, general.bytes) << "seed " << base + i << (wide ? " (wide kernels)" : " (baseline kernels)")
                                           << ", constant " << int(constant) << (format ? ", per pixel" : "");
    }
  }
}

}  // namespace
