// A per-pixel model of the engine's bit-block transfer, written for clarity only: every pixel
// is read, translated, combined by looking its three operand bits up in the ROP3 table, and
// written back, with no buffering or shortcuts. The engine is checked against it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <win/winddi.h>

namespace model {

// A picture held as pixel values, independent of the engine's memory layout.
struct Image {
  LONG width = 0, height = 0;
  int bpp = 0;
  std::vector<uint32_t> px;
  uint32_t at(LONG x, LONG y) const { return px[size_t(y) * width + x]; }
  uint32_t& at(LONG x, LONG y) { return px[size_t(y) * width + x]; }
};

// Reads a surface's pixels through its public fields alone.
Image read_surface(const SURFOBJ* so);

enum class Target { Mono, Grey, Rgb };

// How a source pixel value becomes a colour (red in the low byte).
struct Palette {
  enum Kind { None, Indexed, BitFields, Rgb, Bgr } kind = None;  // None: values pass unchanged
  std::vector<uint32_t> colours;
  uint32_t masks[3] = {0, 0, 0};
};

uint32_t translate(const Palette& p, Target t, uint32_t value, int target_bpp);

struct Operation {
  const Image* source = nullptr;
  Palette source_palette;
  POINTL source_at{};
  const Image* mask = nullptr;  // explicit 1-bit mask
  POINTL mask_at{};
  bool solid = false;
  uint32_t solid_value = 0;
  const Image* pattern = nullptr;  // pattern, with its own palette
  Palette pattern_palette;
  const Image* implicit_mask = nullptr;  // the brush's mask, tiled like the pattern
  POINTL brush_origin{};
  Target target = Target::Rgb;
  RECTL rect{};
  std::optional<std::vector<RECTL>> clip;  // visible area as a union; none means unclipped
  uint32_t rop4 = 0;
};

// Applies the operation to `target`; returns false (target unchanged) where the engine must
// refuse it.
bool bit_blt(Image& target, const Operation& op);

}  // namespace model
