/*
 * Builds random surfaces and translation objects for differential tests, and checks a surface
 * against a model image. random_translation builds the engine's Xlate and the model's Palette from
 * the same values. compare_surface writes the model's pixels into a copy of the surface's earlier
 * bytes, so a stray write outside the picture fails as well as a wrong pixel.
 */
#include "test_surfaces.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testsupport {

// Any format not listed, unknown values included, counts as 32 bits.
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

model::Target model_target(ULONG f) {
  // Only 1 and 8 bpp map to Mono and Grey; every other format, 4 bpp included, is modelled as Rgb.
  return f == BMF_1BPP ? model::Target::Mono : f == BMF_8BPP ? model::Target::Grey : model::Target::Rgb;
}

host::Bitmap random_bitmap(Rng& rng, LONG w, LONG h, ULONG format) {
  // Bytes one row needs, rounded up: w = 13 at 4 bpp gives (52 + 7) / 8 = 7; the 64-bit product
  // keeps w * bpp from overflowing.
  LONG min_stride = LONG((int64_t(w) * bpp_of(format) + 7) / 8);
  // Half the time 0 is passed; otherwise the row gets 0 to 5 spare bytes past its pixels.
  LONG stride = rng.chance(50) ? 0 : min_stride + rng.range(0, 5);
  host::Bitmap bm(w, h, format, rng.chance(60), stride);
  if (bm) {
    auto* bytes = static_cast<uint8_t*>(bm.surface()->pvBits);
    // cjBits spans the whole buffer, so padding gets random bytes too, which compare_surface later
    // requires to be unchanged.
    for (ULONG i = 0; i < bm.surface()->cjBits; ++i) bytes[i] = uint8_t(rng.bits());
  }
  return bm;
}

Translation random_translation(Rng& rng, int source_bpp, ULONG target_format) {
  Translation t;
  host::TargetKind kind = host::target_kind_for(target_format);
  // Returns a default Translation: 30% of the time when the depths match, and 8% of the time for
  // any pair.
  if ((source_bpp == bpp_of(target_format) && rng.chance(30)) || rng.chance(8)) return t;
  if (source_bpp <= 8) {
    // Between one entry and the full table: 4 bpp gives 1 to 16 colours, each cut to 24 bits
    // below.
    std::vector<ULONG> colours(size_t(rng.range(1, 1 << source_bpp)));
    for (auto& c : colours) c = rng.bits() & 0xFFFFFF;
    t.palette.kind = model::Palette::Indexed;
    t.palette.colours.assign(colours.begin(), colours.end());
    t.xlate = host::Xlate::indexed(colours, kind);
  } else if (source_bpp == 16) {
    bool five65 = rng.chance(50);
    ULONG r = five65 ? 0xF800 : 0x7C00, g = five65 ? 0x07E0 : 0x03E0, b = 0x001F;
    t.palette.kind = model::Palette::BitFields;
    t.palette.masks[0] = r, t.palette.masks[1] = g, t.palette.masks[2] = b;
    t.xlate = host::Xlate::bitfields(r, g, b, kind);
  } else if (rng.chance(50)) {
    t.palette.kind = model::Palette::Rgb;
    t.xlate = host::Xlate::rgb(kind);
  } else if (source_bpp == 32 && rng.chance(50)) {
    t.palette.kind = model::Palette::BitFields;
    t.palette.masks[0] = 0xFF0000, t.palette.masks[1] = 0xFF00, t.palette.masks[2] = 0xFF;
    t.xlate = host::Xlate::bitfields(0xFF0000, 0xFF00, 0xFF, kind);
  } else {
    t.palette.kind = model::Palette::Bgr;
    t.xlate = host::Xlate::bgr(kind);
  }
  return t;
}

std::vector<uint8_t> surface_bytes(const SURFOBJ* so) {
  auto* p = static_cast<const uint8_t*>(so->pvBits);
  return {p, p + so->cjBits};
}

std::string compare_surface(const SURFOBJ* so, const std::vector<uint8_t>& before, const model::Image& img) {
  std::vector<uint8_t> want = before;
  auto* base = static_cast<const uint8_t*>(so->pvBits);
  for (LONG y = 0; y < img.height; ++y) {
    // pvScan0 is the first picture row and lDelta's sign says which way rows run, so the row's
    // offset from pvBits works for either order.
    uint8_t* row = want.data() + (static_cast<const uint8_t*>(so->pvScan0) + int64_t(y) * so->lDelta - base);
    for (LONG x = 0; x < img.width; ++x) {
      uint32_t v = img.at(x, y);
      if (img.bpp < 8) {
        for (int k = 0; k < img.bpp; ++k) {
          int64_t bit = int64_t(x) * img.bpp + k;
          // Pixels pack from the high bit down: x = 3 at 4 bpp, k = 0 gives bit 12, byte 1, mask
          // 0x08.
          uint8_t m = uint8_t(0x80 >> (bit % 8));
          row[bit / 8] = ((v >> (img.bpp - 1 - k)) & 1) ? (row[bit / 8] | m) : (row[bit / 8] & ~m);
        }
      } else {
        // Wider pixels are stored low byte first, bpp / 8 bytes each.
        for (int k = 0; k < img.bpp / 8; ++k) row[int64_t(x) * img.bpp / 8 + k] = uint8_t(v >> (8 * k));
      }
    }
  }
  // Compares every byte, padding included.
  if (std::memcmp(want.data(), so->pvBits, so->cjBits) == 0) return {};
  model::Image got = model::read_surface(so);
  std::ostringstream out;
  for (LONG y = 0; y < img.height; ++y)
    for (LONG x = 0; x < img.width; ++x)
      if (got.at(x, y) != img.at(x, y)) {
        out << "first difference at " << x << "," << y << ": engine " << std::hex << got.at(x, y) << " model "
            << img.at(x, y);
        return out.str();
      }
  // Reached only when each pixel matches but some byte differs.
  return "pixels agree but bytes outside the picture changed";
}

uint32_t base_seed(uint32_t fallback) {
  const char* env = std::getenv("ENGINE_TEST_SEED");
  // Base 0 takes decimal, 0x hex or leading-0 octal; text that does not parse gives 0.
  return env ? uint32_t(std::strtoul(env, nullptr, 0)) : fallback;
}

}  // namespace testsupport
