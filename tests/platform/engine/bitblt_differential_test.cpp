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

namespace {

using model::Image;
using model::Palette;

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }  // inclusive
  bool chance(int percent) { return range(0, 99) < percent; }
  uint32_t bits() { return gen(); }
  template <class T>
  T pick(std::initializer_list<T> v) { return v.begin()[range(0, int(v.size()) - 1)]; }
};

int bpp_of(ULONG f) {
  switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    default: return 32;
  }
}

// A surface with random contents, padding included, and random row order and stride.
host::Bitmap random_bitmap(Rng& rng, LONG w, LONG h, ULONG format) {
  LONG min_stride = LONG((int64_t(w) * bpp_of(format) + 7) / 8);
  LONG stride = rng.chance(50) ? 0 : min_stride + rng.range(0, 5);
  host::Bitmap bm(w, h, format, rng.chance(60), stride);
  if (bm) {
    auto* bytes = static_cast<uint8_t*>(bm.surface()->pvBits);
    for (ULONG i = 0; i < bm.surface()->cjBits; ++i) bytes[i] = uint8_t(rng.bits());
  }
  return bm;
}

// Writes model pixels into a copy of raw surface bytes, leaving padding as it was.
std::vector<uint8_t> expected_bytes(const SURFOBJ* so, const std::vector<uint8_t>& before, const Image& img) {
  std::vector<uint8_t> out = before;
  auto* base = static_cast<const uint8_t*>(so->pvBits);
  for (LONG y = 0; y < img.height; ++y) {
    int64_t offset = static_cast<const uint8_t*>(so->pvScan0) + int64_t(y) * so->lDelta - base;
    uint8_t* row = out.data() + offset;
    for (LONG x = 0; x < img.width; ++x) {
      uint32_t v = img.at(x, y);
      if (img.bpp < 8) {
        for (int k = 0; k < img.bpp; ++k) {
          int64_t bit = int64_t(x) * img.bpp + k;
          uint8_t m = uint8_t(0x80 >> (bit % 8));
          bool on = (v >> (img.bpp - 1 - k)) & 1;
          row[bit / 8] = on ? (row[bit / 8] | m) : (row[bit / 8] & ~m);
        }
      } else {
        for (int k = 0; k < img.bpp / 8; ++k) row[int64_t(x) * img.bpp / 8 + k] = uint8_t(v >> (8 * k));
      }
    }
  }
  return out;
}

// A translation from a random palette of the source's kind, with its model twin.
struct Translation {
  host::Xlate xlate;
  Palette palette;
};

Translation random_translation(Rng& rng, int source_bpp, int target_bpp, ULONG target_format) {
  Translation t;
  host::TargetKind kind = host::target_kind_for(target_format);
  if (source_bpp == target_bpp && rng.chance(30)) return t;  // no translation object
  if (rng.chance(8)) return t;                               // none even across formats
  if (source_bpp <= 8) {
    int max = 1 << source_bpp;
    int n = rng.range(1, max);
    std::vector<ULONG> colours(static_cast<size_t>(n));
    for (auto& c : colours) c = rng.bits() & 0xFFFFFF;
    t.palette.kind = Palette::Indexed;
    t.palette.colours.assign(colours.begin(), colours.end());
    t.xlate = host::Xlate::indexed(colours, kind);
  } else if (source_bpp == 16) {
    bool five65 = rng.chance(50);
    ULONG r = five65 ? 0xF800 : 0x7C00, g = five65 ? 0x07E0 : 0x03E0, b = 0x001F;
    t.palette.kind = Palette::BitFields;
    t.palette.masks[0] = r, t.palette.masks[1] = g, t.palette.masks[2] = b;
    t.xlate = host::Xlate::bitfields(r, g, b, kind);
  } else if (rng.chance(50)) {
    t.palette.kind = Palette::Rgb;
    t.xlate = host::Xlate::rgb(kind);
  } else if (source_bpp == 32 && rng.chance(50)) {
    t.palette.kind = Palette::BitFields;
    t.palette.masks[0] = 0xFF0000, t.palette.masks[1] = 0xFF00, t.palette.masks[2] = 0xFF;
    t.xlate = host::Xlate::bitfields(0xFF0000, 0xFF00, 0xFF, kind);
  } else {
    t.palette.kind = Palette::Bgr;
    t.xlate = host::Xlate::bgr(kind);
  }
  return t;
}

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

struct CaseResult {
  bool ok = true;
  std::string what;
};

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
  op.target = tf == BMF_1BPP ? model::Target::Mono : tf == BMF_8BPP ? model::Target::Grey : model::Target::Rgb;
  op.rop4 = copy_bits_entry ? 0xCCCC : random_rop4(rng);
  what << " rop4 " << std::hex << op.rop4 << std::dec;

  LONG left = rng.range(-5, tw - 1), top = rng.range(-3, th - 1);
  LONG right = left + rng.range(rng.chance(5) ? -2 : 1, tw + 4), bottom = top + rng.range(rng.chance(5) ? -1 : 1, th + 2);
  op.rect = {left, top, right, bottom};
  LONG rw = std::max(1, right - left), rh = std::max(1, bottom - top);
  what << " rect " << left << "," << top << "," << right << "," << bottom;

  Image target_before = model::read_surface(trg);
  std::vector<uint8_t> raw_before(static_cast<uint8_t*>(trg->pvBits), static_cast<uint8_t*>(trg->pvBits) + trg->cjBits);

  // Source: a bitmap of its own, or the target itself for an overlapping copy.
  std::optional<host::Bitmap> source;
  Image source_image;
  Translation tr;
  SURFOBJ* src = nullptr;
  POINTL src_at{};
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
    tr = random_translation(rng, bpp_of(sf), tbpp, tf);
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
  bool give_brush = !copy_bits_entry && rng.chance(92);
  if (give_brush) {
    if (rng.chance(40)) {
      op.solid = true;
      op.solid_value = rng.bits() & (tbpp == 32 ? 0xFFFFFFFFu : (1u << tbpp) - 1);
      brush = host::Brush::solid(op.solid_value);
      what << " solid " << std::hex << op.solid_value << std::dec;
    } else {
      ULONG pf = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP});
      LONG pw = rng.range(1, 11), ph = rng.range(1, 9);
      pattern.emplace(random_bitmap(rng, pw, ph, pf));
      pattern_image = model::read_surface(pattern->surface());
      ptr = random_translation(rng, bpp_of(pf), tbpp, tf);
      SURFOBJ* mso = nullptr;
      if (rng.chance(50)) {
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
    mask_at = {rng.range(0, mw - rw), rng.range(0, mh - rh) + (rng.chance(3) ? mh : 0)};
    op.mask = &mask_image;
    op.mask_at = mask_at;
    what << " mask at " << mask_at.x << "," << mask_at.y;
  } else if (brush_mask) {
    op.implicit_mask = &brush_mask_image;
  }

  // Clip.
  std::optional<host::Clip> clip;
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
  } else {
    std::vector<uint8_t> want_bytes = expected_bytes(trg, raw_before, want ? expected : target_before);
    if (std::memcmp(want_bytes.data(), trg->pvBits, trg->cjBits) != 0) {
      result.ok = false;
      Image got_image = model::read_surface(trg);
      bool found = false;
      for (LONG y = 0; y < th && !found; ++y)
        for (LONG x = 0; x < tw && !found; ++x)
          if (got_image.at(x, y) != expected.at(x, y)) {
            what << " -- first difference at " << x << "," << y << ": engine " << std::hex << got_image.at(x, y)
                 << " model " << expected.at(x, y) << std::dec;
            found = true;
          }
      if (!found) what << " -- pixels agree but bytes outside the picture changed";
    }
  }
  result.what = what.str();
  return result;
}

uint32_t base_seed() {
  const char* env = std::getenv("ENGINE_TEST_SEED");
  return env ? uint32_t(std::strtoul(env, nullptr, 0)) : 20261216u;
}

// Run with the fast paths and wide kernels (as shipped), and with both switched off, so the
// general path and the baseline kernels are checked on their own.
class BitBltDifferential : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    engine::set_fast_paths_enabled(GetParam());
    engine::set_wide_kernels_enabled(GetParam());
  }
  void TearDown() override {
    engine::set_fast_paths_enabled(true);
    engine::set_wide_kernels_enabled(true);
  }
};

TEST_P(BitBltDifferential, EngBitBltMatchesModel) {
  uint32_t base = base_seed();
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
  uint32_t base = base_seed() ^ 0x5A5A5A5Au;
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
