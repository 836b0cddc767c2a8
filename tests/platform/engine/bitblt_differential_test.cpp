// Seeded random transfers through EngBitBlt and EngCopyBits, each checked byte for byte against
// the per-pixel model: every source format onto 1, 8 and 24-bit targets (and now and then 4, 16
// and 32), every class of ROP4, explicit and implicit masks, clips of all three complexities,
// sources overlapping the target. Set ENGINE_TEST_SEED to replay a run.
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/engine/rop.h"
#include "platform/engine/transfer.h"
#include "platform/host/host.h"
#include "reference_model.h"
#include "test_surfaces.h"

namespace {

using model::Image;
using namespace testsupport;

// The case numbers pick the ROP classes. Case 6 copies the low byte into the high byte, so both
// halves are one ROP3 and the mask cannot change the result. The default case may give different
// halves, so the mask matters.
uint32_t random_rop4(Rng& rng) {
  switch (rng.range(0, 9)) {
    case 0: return 0xCCCC;                  // copy
    case 1: return 0xF0F0;                  // pattern fill
    case 2: return 0xAACC;                  // source through the mask
    case 3: return 0xCCAA;                  // source where the mask is clear
    case 4: return 0xAAF0;                  // pattern through the mask
    case 5: return 0xEEEE;                  // OR source
    case 6: { uint32_t r = rng.bits() & 0xFF; return r | r << 8; }  // any ROP3
    case 7: return rng.pick<uint32_t>({0x0000, 0xFFFF, 0x5555, 0x6666, 0x8888, 0x5A5A, 0xB8B8});
    default: return rng.bits() & 0xFFFF;    // any ROP4
  }
}

// what collects every random choice in order, so a failure report shows the whole case without
// replaying the seed.
struct CaseResult {
  bool ok = true;
  std::string what;
};

// Every random draw comes from one generator seeded with seed, so the same seed always rebuilds
// the same case. Each engine argument is paired with the matching field of op, so the model sees
// the same transfer. The case passes when the engine and the model agree on success and, on
// success, on every byte.
CaseResult run_case(uint32_t seed, bool copy_bits_entry) {
  Rng rng(seed);
  std::ostringstream what;
  ULONG tf = rng.chance(85) ? rng.pick<ULONG>({BMF_1BPP, BMF_8BPP, BMF_24BPP})
                            : rng.pick<ULONG>({BMF_4BPP, BMF_16BPP, BMF_32BPP});
  LONG tw = rng.range(1, 70), th = rng.range(1, 12);
  host::Bitmap target = random_bitmap(rng, tw, th, tf);
  SURFOBJ* trg = target.surface();
  int tbpp = bpp_of(tf);
  what << "target " << tw << "x" << th << " bpp " << tbpp << " delta " << trg->lDelta;

  model::Operation op;
  op.target = model_target(tf);
  op.rop4 = copy_bits_entry ? 0xCCCC : random_rop4(rng);
  what << " rop4 " << std::hex << op.rop4 << std::dec;

  // The rectangle can start up to 5 columns left of or 3 rows above the target and run past its
  // far edges. In about 5 in 100 cases the lower bound of the extent draws may make it empty or
  // inverted.
  LONG left = rng.range(-5, tw - 1), top = rng.range(-3, th - 1);
  LONG right = left + rng.range(rng.chance(5) ? -2 : 1, tw + 4), bottom = top + rng.range(rng.chance(5) ? -1 : 1, th + 2);
  op.rect = {left, top, right, bottom};
  // rw and rh are at least 1 even for an inverted rectangle, so the source and mask sizes and
  // their point ranges below stay valid.
  LONG rw = std::max(1, right - left), rh = std::max(1, bottom - top);
  what << " rect " << left << "," << top << "," << right << "," << bottom;

  // Both the model image and the raw bytes are kept from before the call. The raw bytes go to
  // compare_surface together with the expected image.
  Image target_before = model::read_surface(trg);
  std::vector<uint8_t> raw_before = surface_bytes(trg);

  // Source: a bitmap of its own, or the target itself for an overlapping copy.
  std::optional<host::Bitmap> source;
  Image source_image;
  Translation tr;
  SURFOBJ* src = nullptr;
  POINTL src_at{};
  // For an overlapping copy, the model reads target_before, the pixels as they were before the
  // call, so the engine must give that result whatever order it copies in.
  bool same_surface = rng.chance(15);
  if (same_surface) {
    src = trg;
    source_image = target_before;
    src_at = {rng.range(-1, tw - 1), rng.range(-1, th - 1)};
    what << " overlapping source at " << src_at.x << "," << src_at.y;
  } else {
    ULONG sf = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP});
    LONG sw = rw + rng.range(0, 12), sh = rh + rng.range(0, 4);
    source.emplace(random_bitmap(rng, sw, sh, sf));
    src = source->surface();
    source_image = model::read_surface(src);
    tr = random_translation(rng, bpp_of(sf), tf);
    // The source has at least rw by rh pixels, so any point drawn here fits. The occasional shift
    // of 3 to the left can move the point off the source, which tests the out-of-range path.
    src_at = {rng.range(0, sw - rw) - (rng.chance(4) ? 3 : 0), rng.range(0, sh - rh)};
    what << " source bpp " << bpp_of(sf) << " at " << src_at.x << "," << src_at.y << " palette " << int(tr.palette.kind);
  }
  op.source = &source_image;
  op.source_palette = tr.palette;
  op.source_at = src_at;

  // Brush: solid, or a pattern with its own translation and perhaps an implicit mask.
  host::Brush brush;
  std::optional<host::Bitmap> pattern, brush_mask;
  Image pattern_image, brush_mask_image;
  Translation ptr;
  // EngCopyBits takes no brush, so its cases never build one.
  bool give_brush = !copy_bits_entry && rng.chance(92);
  if (give_brush) {
    if (rng.chance(40)) {
      op.solid = true;
      // The value is cut to the target's bit depth. 32 bits is handled apart because 1u << 32 is
      // undefined in C++.
      op.solid_value = rng.bits() & (tbpp == 32 ? 0xFFFFFFFFu : (1u << tbpp) - 1);
      brush = host::Brush::solid(op.solid_value);
      what << " solid " << std::hex << op.solid_value << std::dec;
    } else {
      ULONG pf = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP});
      LONG pw = rng.range(1, 11), ph = rng.range(1, 9);
      pattern.emplace(random_bitmap(rng, pw, ph, pf));
      pattern_image = model::read_surface(pattern->surface());
      ptr = random_translation(rng, bpp_of(pf), tf);
      SURFOBJ* mso = nullptr;
      if (rng.chance(50)) {
        // The brush mask usually has the pattern's size. In about 3 in 10 draws for each side it
        // has a different size.
        brush_mask.emplace(random_bitmap(rng, rng.chance(70) ? pw : rng.range(1, 9), rng.chance(70) ? ph : rng.range(1, 9), BMF_1BPP));
        brush_mask_image = model::read_surface(brush_mask->surface());
        mso = brush_mask->surface();
      }
      brush = host::Brush::pattern(pattern->surface(), ptr.xlate.get(), mso);
      op.pattern = &pattern_image;
      op.pattern_palette = ptr.palette;
      what << " pattern " << pw << "x" << ph << " bpp " << bpp_of(pf) << (mso ? " with mask" : "");
    }
  }
  POINTL origin{rng.range(-20, 20), rng.range(-20, 20)};
  // When the origin is not passed, op.brush_origin stays unset and the model handles the missing
  // origin the same way.
  bool pass_origin = rng.chance(80);
  if (pass_origin) op.brush_origin = origin;

  // Mask: explicit, or left to the brush.
  std::optional<host::Bitmap> mask;
  Image mask_image;
  POINTL mask_at{};
  if (!copy_bits_entry && rng.chance(70)) {
    LONG mw = rw + rng.range(0, 20), mh = rh + rng.range(0, 3);
    mask.emplace(random_bitmap(rng, mw, mh, BMF_1BPP));
    mask_image = model::read_surface(mask->surface());
    // Now and then mh is added to the y coordinate, which puts the whole mask rectangle below the
    // mask bitmap.
    mask_at = {rng.range(0, mw - rw), rng.range(0, mh - rh) + (rng.chance(3) ? mh : 0)};
    op.mask = &mask_image;
    op.mask_at = mask_at;
    what << " mask at " << mask_at.x << "," << mask_at.y;
  } else if (brush_mask) {
    op.implicit_mask = &brush_mask_image;
  }

  // Clip.
  std::optional<host::Clip> clip;
  // Kind 0 means no clip object. Kind 1 is a trivial clip and leaves op.clip unset. Kind 2 is one
  // rectangle, which may be empty because its extent can be 0. Kind 3 is 1 to 4 rectangles that
  // may overlap or extend past the target.
  int clip_kind = rng.range(0, 3);
  if (clip_kind == 1) {
    clip.emplace(host::Clip::trivial());
  } else if (clip_kind == 2) {
    RECTL c{rng.range(-2, tw), rng.range(-2, th), 0, 0};
    c.right = c.left + rng.range(0, tw);
    c.bottom = c.top + rng.range(0, th);
    clip.emplace(host::Clip::rect(c));
    op.clip = std::vector<RECTL>{c};
  } else if (clip_kind == 3) {
    std::vector<RECTL> rects(size_t(rng.range(1, 4)));
    for (auto& c : rects) {
      c = {rng.range(-2, tw), rng.range(-2, th), 0, 0};
      c.right = c.left + rng.range(1, tw);
      c.bottom = c.top + rng.range(1, th);
    }
    clip.emplace(host::Clip::complex(rects));
    op.clip = rects;
  }
  what << " clip kind " << clip_kind;

  BOOL got;
  // The engine gets its own copy of the rectangle, so op.rect stays as the model's input whatever
  // the call does with it.
  RECTL rect = op.rect;
  if (copy_bits_entry)
    got = EngCopyBits(trg, src, clip ? clip->get() : nullptr, tr.xlate.get(), &rect, &src_at);
  else
    got = EngBitBlt(trg, src, mask ? mask->surface() : nullptr, clip ? clip->get() : nullptr, tr.xlate.get(), &rect,
                    &src_at, mask ? &mask_at : nullptr, give_brush ? brush.get() : nullptr,
                    pass_origin ? &origin : nullptr, op.rop4);

  Image expected = target_before;
  bool want = model::bit_blt(expected, op);
  CaseResult result;
  if (bool(got) != want) {
    result.ok = false;
    what << " -- engine returned " << got << ", model " << want;
  } else if (std::string diff = compare_surface(trg, raw_before, want ? expected : target_before); !diff.empty()) {
    result.ok = false;
    what << " -- " << diff;
  }
  result.what = what.str();
  return result;
}


// Run with the fast paths and wide kernels (as shipped), and with both switched off, so the
// general path and the baseline kernels are checked on their own.
class BitBltDifferential : public ::testing::TestWithParam<bool> {
 protected:
  // One parameter switches both the fast paths and the wide kernels, so the false instance runs
  // only the general path with the baseline kernels.
  void SetUp() override {
    engine::set_fast_paths_enabled(GetParam());
    engine::set_wide_kernels_enabled(GetParam());
  }
  // Both switches are set back to true, so tests that run later see the default setting.
  void TearDown() override {
    engine::set_fast_paths_enabled(true);
    engine::set_wide_kernels_enabled(true);
  }
};

TEST_P(BitBltDifferential, EngBitBltMatchesModel) {
  // The seeds are consecutive from the base. The loop stops after 5 failures so that one fault
  // does not flood the output with thousands of reports.
  uint32_t base = base_seed(20261216u);
  int failures = 0;
  for (uint32_t i = 0; i < 3000 && failures < 5; ++i) {
    CaseResult r = run_case(base + i, false);
    if (!r.ok) {
      ++failures;
      ADD_FAILURE() << "seed " << base + i << ": " << r.what;
    }
  }
}

TEST_P(BitBltDifferential, EngCopyBitsMatchesModel) {
  // The XOR gives EngCopyBits a different run of seeds from EngBitBlt, even though both start from
  // the same base.
  uint32_t base = base_seed(20261216u) ^ 0x5A5A5A5Au;
  int failures = 0;
  for (uint32_t i = 0; i < 1000 && failures < 5; ++i) {
    CaseResult r = run_case(base + i, true);
    if (!r.ok) {
      ++failures;
      ADD_FAILURE() << "seed " << base + i << ": " << r.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FastPaths, BitBltDifferential, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AsShipped" : "GeneralPathBaselineKernels"; });

}  // namespace

namespace {

// 1-bit masks combined under each of the sixteen operations of source and destination alone,
// at every bit phase of source and target: the transfers the module's widening of thin lines
// and glyphs makes many times a band.
TEST(BitBltOneBitMasks, EveryOperationOfSourceAndDestination) {
  Rng rng(20261216);
  for (uint32_t v = 0; v < 16; ++v) {
    // In a ROP3 the pattern bit selects a nibble. Copying v into both nibbles makes the result
    // depend only on source and destination, and copying the byte makes the mask irrelevant. For
    // example, v 0xC gives 0xCC and the ROP4 0xCCCC, a copy.
    const uint32_t rop3 = v | v << 4, rop4 = rop3 | rop3 << 8;
    for (int trial = 0; trial < 12; ++trial) {
      const LONG tw = rng.range(1, 90), th = rng.range(1, 6), sw = rng.range(1, 90), sh = rng.range(1, 6);
      host::Bitmap target = random_bitmap(rng, tw, th, BMF_1BPP);
      host::Bitmap source = random_bitmap(rng, sw, sh, BMF_1BPP);
      const LONG x = rng.range(0, tw - 1), y = rng.range(0, th - 1);
      // w is at most tw - x and at most sw, and h likewise, so the rectangle lies inside the
      // target and a source point fitting the size always exists.
      const LONG w = rng.range(1, std::min(tw - x, sw)), h = rng.range(1, std::min(th - y, sh));
      POINTL src_at{rng.range(0, sw - w), rng.range(0, sh - h)};
      model::Operation op;
      model::Image src_image = model::read_surface(source.surface());
      op.source = &src_image;
      op.source_at = src_at;
      op.target = model::Target::Mono;
      op.rect = RECTL{x, y, x + w, y + h};
      op.rop4 = rop4;
      model::Image expected = model::read_surface(target.surface());
      const std::vector<uint8_t> raw_before = surface_bytes(target.surface());
      ASSERT_TRUE(model::bit_blt(expected, op));
      RECTL rect = op.rect;
      ASSERT_TRUE(EngBitBlt(target.surface(), source.surface(), nullptr, nullptr, nullptr, &rect, &src_at, nullptr,
                            nullptr, nullptr, rop4));
      EXPECT_EQ(compare_surface(target.surface(), raw_before, expected), "")
          << "rop4 " << std::hex << rop4 << std::dec << " rect " << x << "," << y << " " << w << "x" << h
          << " source at " << src_at.x << "," << src_at.y;
    }
  }
}

}  // namespace
