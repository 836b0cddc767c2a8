// Seeded random stretched transfers through EngStretchBlt and EngStretchBltROP, each checked byte
// for byte against the per-pixel model: every source format onto 1, 8 and 24-bit targets (now
// and then 4, 16 and 32), all four stretch modes, reductions and enlargements, mirrored target
// rectangles, masks, clips of all three complexities, translations, sources that are the target
// itself, and refused rectangles. Set ENGINE_TEST_SEED to replay a run.
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "stretch_model.h"
#include "test_surfaces.h"

namespace {

using model::Image;
using testsupport::Rng;

// Result of one seeded case: ok turns false when the engine and the model disagree, and what
// carries the scene description plus the reason, which run_cases prints after the seed.
struct Case {
  bool ok = true;
  std::string what;
};

// Kind 0 gives no clip object and kind 1 a trivial one; for both, model_clip is left as the caller
// had it, so the model sees every target pixel as visible. Kinds 2 and 3 draw rectangles that may
// start two pixels off the target and reach past it. A kind 2 rectangle may be empty (width or
// height 0). They are written to model_clip so the model tests pixels against the same rectangles.
std::optional<host::Clip> random_clip(Rng& rng, LONG tw, LONG th, std::optional<std::vector<RECTL>>& model_clip,
                                      std::ostream& what) {
  int kind = rng.range(0, 3);
  what << " clip kind " << kind;
  if (kind == 0) return std::nullopt;
  if (kind == 1) return host::Clip::trivial();
  std::vector<RECTL> rects(size_t(kind == 2 ? 1 : rng.range(1, 4)));
  for (auto& c : rects) {
    c = {rng.range(-2, tw), rng.range(-2, th), 0, 0};
    c.right = c.left + rng.range(kind == 2 ? 0 : 1, tw);
    c.bottom = c.top + rng.range(kind == 2 ? 0 : 1, th);
  }
  model_clip = rects;
  return kind == 2 ? host::Clip::rect(rects[0]) : host::Clip::complex(rects);
}

// Source rectangles are mostly good; a few are inverted, empty or reach outside.
RECTL random_source_rect(Rng& rng, LONG sw, LONG sh) {
  // A rectangle that fits the source is drawn first; one draw in the switch then may spoil it. For
  // example, case 2 sets right to sw + 1, and stretch_blt refuses any right beyond the source
  // width. Case 0 (inverted), case 1 (empty) and case 3 (top -1) are refused the same way.
  RECTL r{rng.range(0, sw - 1), rng.range(0, sh - 1), 0, 0};
  r.right = r.left + rng.range(1, sw - r.left);
  r.bottom = r.top + rng.range(1, sh - r.top);
  switch (rng.range(0, 40)) {
    case 0: std::swap(r.left, r.right); break;
    case 1: r.bottom = r.top; break;
    case 2: r.right = sw + 1; break;
    case 3: r.top = -1; break;
    default: break;
  }
  return r;
}

// Everything one case needs, kept alive until the engine call and the comparison are done.
// target_before and raw_before are taken before any call, so a refused operation can be checked
// against them. op.source and op.mask point at this Scene's own images, so a copied Scene would
// still point into the original.
struct Scene {
  ULONG tf = 0;
  LONG tw = 0, th = 0;
  std::optional<host::Bitmap> target, source, mask;
  SURFOBJ* src = nullptr;
  Image target_before, source_image, mask_image;
  std::vector<uint8_t> raw_before;
  testsupport::Translation tr;
  model::StretchOperation op;
  std::optional<host::Clip> clip;
  POINTL origin{};
};

// The target is mostly 1, 8 or 24-bit, and otherwise 4, 16 or 32-bit. It is snapshotted right
// after creation so the model starts from the exact pixels the engine sees. The description is
// built up in what in the order the choices are made.
void build_scene(Rng& rng, Scene& s, std::ostream& what) {
  s.tf = rng.chance(85) ? rng.pick<ULONG>({BMF_1BPP, BMF_8BPP, BMF_24BPP})
                        : rng.pick<ULONG>({BMF_4BPP, BMF_16BPP, BMF_32BPP});
  s.tw = rng.range(1, 40), s.th = rng.range(1, 10);
  s.target.emplace(testsupport::random_bitmap(rng, s.tw, s.th, s.tf));
  SURFOBJ* trg = s.target->surface();
  s.target_before = model::read_surface(trg);
  s.raw_before = testsupport::surface_bytes(trg);
  s.op.target = testsupport::model_target(s.tf);
  what << "target " << s.tw << "x" << s.th << " bpp " << testsupport::bpp_of(s.tf);

  // When the source is the target, the model reads the pre-call snapshot, so the engine must act
  // as if it had read the whole source before writing; s.tr stays default-constructed.
  if (rng.chance(10)) {
    s.src = trg;
    s.source_image = s.target_before;
    what << " source is the target";
  } else {
    ULONG sf = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP});
    LONG sw = rng.range(1, 30), sh = rng.range(1, 12);
    s.source.emplace(testsupport::random_bitmap(rng, sw, sh, sf));
    s.src = s.source->surface();
    s.source_image = model::read_surface(s.src);
    s.tr = testsupport::random_translation(rng, testsupport::bpp_of(sf), s.tf);
    what << " source " << sw << "x" << sh << " bpp " << testsupport::bpp_of(sf) << " palette " << int(s.tr.palette.kind);
  }
  s.op.source = &s.source_image;
  s.op.source_palette = s.tr.palette;
  s.op.source_rect = random_source_rect(rng, s.source_image.width, s.source_image.height);
  const RECTL& r = s.op.source_rect;
  what << " source rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom;

  // Dest may start up to five pixels left of or three above the target and span up to about twice
  // its size plus three. Mirroring moves the start to the far edge and negates the extent: left 3,
  // w 5 becomes left 8, w -5, a rectangle from 8 to 3. A zero width is one stretch_blt refuses.
  LONG left = rng.range(-5, s.tw), top = rng.range(-3, s.th);
  LONG w = rng.range(1, 2 * s.tw + 3), h = rng.range(1, 2 * s.th + 3);
  if (rng.chance(35)) left += w, w = -w;  // mirrored across
  if (rng.chance(35)) top += h, h = -h;
  if (rng.chance(3)) w = 0;
  s.op.dest = {left, top, left + w, top + h};
  what << " dest " << left << "," << top << "," << left + w << "," << top + h;

  if (rng.chance(40)) {
    // The mask is at least as large as the source rectangle plus some slack; max(1, ...) keeps its
    // size positive when the source rectangle is inverted or empty.
    LONG mw = std::max(1L, long(r.right - r.left)) + rng.range(0, 9), mh = std::max(1L, long(r.bottom - r.top)) + rng.range(0, 3);
    s.mask.emplace(testsupport::random_bitmap(rng, mw, mh, BMF_1BPP));
    s.mask_image = model::read_surface(s.mask->surface());
    s.op.mask = &s.mask_image;
    s.op.mask_at = {rng.range(0, mw - 1), rng.range(0, mh - 1)};
    // Mostly, mask_at is placed so the source-sized window fits inside the mask. Otherwise it may
    // lie anywhere in the mask, and a window that runs past the mask is one stretch_blt refuses.
    if (rng.chance(70)) s.op.mask_at = {rng.range(0, std::max(0, int(mw - (r.right - r.left)))), rng.range(0, std::max(0, int(mh - (r.bottom - r.top))))};
    what << " mask at " << s.op.mask_at.x << "," << s.op.mask_at.y;
  }
  s.clip = random_clip(rng, s.tw, s.th, s.op.clip, what);
}

// The return values are compared first; only when they agree are the bytes compared. On refusal
// the target must still equal the snapshot, and on success it must equal the model's result.
Case check(Scene& s, BOOL got, const Image& expected, bool want, std::ostringstream& what) {
  Case c;
  if (bool(got) != want) {
    c.ok = false;
    what << " -- engine returned " << got << ", model " << want;
  } else if (std::string diff = testsupport::compare_surface(s.target->surface(), s.raw_before, want ? expected : s.target_before);
             !diff.empty()) {
    c.ok = false;
    what << " -- " << diff;
  }
  c.what = what.str();
  return c;
}

// A halftone origin anywhere around the target (it phases the screen of HALFTONE onto 1-bit
// targets), or none, which stands for (0, 0).
POINTL* halftone_origin(Rng& rng, Scene& s, std::ostringstream& what) {
  // With no origin given, op.screen_origin keeps its default of (0, 0), which matches the engine's
  // treatment of a null pointer.
  if (rng.chance(25)) return nullptr;
  s.origin = {rng.range(-40, 40), rng.range(-40, 40)};
  s.op.screen_origin = s.origin;
  what << " halftone origin " << s.origin.x << "," << s.origin.y;
  return &s.origin;
}

Case stretch_case(uint32_t seed) {
  Rng rng(seed);
  std::ostringstream what;
  Scene s;
  build_scene(rng, s, what);
  // Now and then, mode 0 or 5 is drawn, which stretch_blt refuses as outside 1 to 4. HALFTONE is
  // listed twice so it is drawn twice as often.
  s.op.mode = rng.chance(4) ? rng.pick<ULONG>({0, 5}) : rng.pick<ULONG>({COLORONCOLOR, HALFTONE, HALFTONE, BLACKONWHITE, WHITEONBLACK});
  what << " mode " << s.op.mode;
  POINTL* origin = halftone_origin(rng, s, what);
  // The engine receives pointers to copies, so s.op stays as drawn for the model call that
  // follows, whatever the engine does with them.
  RECTL dest = s.op.dest, source = s.op.source_rect;
  POINTL mask_at = s.op.mask_at;
  BOOL got = EngStretchBlt(s.target->surface(), s.src, s.mask ? s.mask->surface() : nullptr,
                           s.clip ? s.clip->get() : nullptr, s.tr.xlate.get(), nullptr, origin, &dest, &source,
                           s.mask ? &mask_at : nullptr, s.op.mode);
  Image expected = s.target_before;
  bool want = model::stretch_blt(expected, s.op);
  return check(s, got, expected, want, what);
}

// The ROP form is the stretch (source and mask scaled to the target) followed by the bit-block
// transfer, so its model is the two models in a row.
Case stretch_rop_case(uint32_t seed) {
  Rng rng(seed);
  std::ostringstream what;
  Scene s;
  build_scene(rng, s, what);
  s.op.mode = rng.pick<ULONG>({COLORONCOLOR, HALFTONE});
  // Most rop4 values come from a short list of common codes. In 40 percent of cases they are any
  // 16 bits instead.
  uint32_t rop4 = rng.pick<uint32_t>({0xCCCC, 0xAACC, 0x6666, 0xF0F0, 0x5A5A, 0xCCF0, 0xB8B8}) ;
  if (rng.chance(40)) rop4 = rng.bits() & 0xFFFF;
  int tbpp = testsupport::bpp_of(s.tf);
  // The brush colour is limited to values the target can hold; the 32-bit case is separate because
  // 1u << 32 is undefined.
  ULONG colour = rng.bits() & (tbpp == 32 ? 0xFFFFFFFFu : (1u << tbpp) - 1);
  host::Brush brush = host::Brush::solid(colour);
  what << " mode " << s.op.mode << " rop4 " << std::hex << rop4 << " brush " << colour << std::dec;
  POINTL* origin = halftone_origin(rng, s, what);
  RECTL dest = s.op.dest, source = s.op.source_rect;
  POINTL mask_at = s.op.mask_at;
  BOOL got = EngStretchBltROP(s.target->surface(), s.src, s.mask ? s.mask->surface() : nullptr,
                              s.clip ? s.clip->get() : nullptr, s.tr.xlate.get(), nullptr, origin, &dest, &source,
                              s.mask ? &mask_at : nullptr, s.op.mode, brush.get(), rop4);

  Image expected = s.target_before;
  // Each bit of a ROP3 byte is one pattern/source/target combination. Shifting by 2 lines up
  // entries that differ only in the source bit, and 0x33 keeps one of each pair. For example,
  // 0xCC: (0x33 ^ 0xCC) & 0x33 = 0x33, so the source is used. 0xF0: (0x3C ^ 0xF0) & 0x33 = 0, so
  // it is not.
  auto uses_source = [](uint32_t r) { return (((r >> 2) ^ r) & 0x33) != 0; };
  bool source_used = uses_source(rop4 & 0xFF) || uses_source(rop4 >> 8 & 0xFF);
  // The two ROP3 bytes of a rop4 apply where the mask is 1 and where it is 0, so the mask matters
  // only when they differ. For example, 0xAACC uses it and 0xCCCC does not.
  bool mask_used = (rop4 & 0xFF) != (rop4 >> 8 & 0xFF);
  bool want = true;
  // When the source is unused, stretched stays the pre-call target, so the later bit_blt reads
  // harmless data. The stretched mask starts all 0.
  Image stretched = s.target_before, stretched_mask{s.tw, s.th, 1, std::vector<uint32_t>(size_t(s.tw) * s.th, 0)};
  if (source_used) {
    // The stretch step covers only the scaling. Here, the mask and clip are removed because both
    // are applied once, by the bit_blt below.
    model::StretchOperation plain = s.op;
    plain.mask = nullptr;
    plain.clip.reset();
    want = model::stretch_blt(stretched, plain);
  }
  // The mask is stretched as a one-bit source over the same dest as the source, from its
  // source-sized window at mask_at. It uses the default mode and no palette. Non-empty source
  // extents are required so this window is never inverted or empty.
  if (want && s.op.mask && mask_used) {
    model::StretchOperation m;
    m.source = s.op.mask;
    m.source_rect = {s.op.mask_at.x, s.op.mask_at.y, s.op.mask_at.x + (s.op.source_rect.right - s.op.source_rect.left),
                     s.op.mask_at.y + (s.op.source_rect.bottom - s.op.source_rect.top)};
    m.target = model::Target::Mono;
    m.dest = s.op.dest;
    want = s.op.source_rect.left < s.op.source_rect.right && s.op.source_rect.top < s.op.source_rect.bottom &&
           model::stretch_blt(stretched_mask, m);
  }
  // A mask the ROP needs and nobody gives (a solid brush has none) makes the engine refuse.
  if (mask_used && !s.op.mask) want = false;
  // The stretched images now align 1:1 with the normalised dest, so the bit-block transfer reads
  // them at the dest's top-left corner. The clip is applied at this stage.
  if (want) {
    model::Operation b;
    b.source = &stretched;
    b.source_at = {std::min(s.op.dest.left, s.op.dest.right), std::min(s.op.dest.top, s.op.dest.bottom)};
    b.rect = {b.source_at.x, b.source_at.y, std::max(s.op.dest.left, s.op.dest.right), std::max(s.op.dest.top, s.op.dest.bottom)};
    b.mask = mask_used ? &stretched_mask : nullptr;
    b.mask_at = b.source_at;
    b.solid = true;
    b.solid_value = colour;
    b.target = s.op.target;
    b.clip = s.op.clip;
    b.rop4 = rop4;
    want = model::bit_blt(expected, b);
  }
  return check(s, got, expected, want, what);
}

// Seeds run consecutively from base, and each failure names its exact seed so one case can be
// replayed. The loop stops after five failures to keep the report readable.
void run_cases(Case (*one)(uint32_t), uint32_t base, int count) {
  int failures = 0;
  for (int i = 0; i < count && failures < 5; ++i) {
    Case c = one(base + uint32_t(i));
    if (!c.ok) {
      ++failures;
      ADD_FAILURE() << "seed " << base + uint32_t(i) << ": " << c.what;
    }
  }
}

TEST(StretchDifferential, EngStretchBltMatchesModel) { run_cases(stretch_case, testsupport::base_seed(20270301u), 3000); }

TEST(StretchDifferential, EngStretchBltRopMatchesModel) {
  // The XOR gives the ROP test a different run of seeds from the plain test, while keeping the
  // same base.
  run_cases(stretch_rop_case, testsupport::base_seed(20270301u) ^ 0x3C3C3C3Cu, 800);
}

}  // namespace
