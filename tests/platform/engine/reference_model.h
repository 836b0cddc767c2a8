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

// ---- Paths ----------------------------------------------------------------------------------
// Figures are lists of 28.4 points, each taken as closed for filling. Pixel (x, y) is the point
// (16x, 16y); it is inside when the crossings at or left of it, of edges with
// min(y0, y1) <= 16y < max(y0, y1), wind to non-zero (winding) or are odd in number (alternate).

struct Fix {
  int64_t x, y;
};
using Figures = std::vector<std::vector<Fix>>;
enum class Rule { Alternate, Winding };

bool inside(const Figures& figures, int64_t x16, int64_t y16, Rule rule);

// 1 where the pixel is covered, 0 elsewhere.
Image fill_coverage(const Figures& figures, LONG width, LONG height, Rule rule);

// The pixels of a cosmetic polyline: one per step along the major axis from the rounded start
// to the rounded end, the last left out, the minor coordinate rounded to nearest with ties to
// the smaller. Rounding to pixels: ties to the smaller too. Set pixels are written as 1 into
// `coverage`.
void cosmetic_segment(Image& coverage, Fix a, Fix b);

// A brush and mix applied where `coverage` is 1: the mix's low four bits give the operation for
// foreground pixels, bits 8 to 11 for background ones (where the brush's implicit mask is 0).
struct Paint {
  bool solid = true;
  uint32_t solid_value = 0;
  const Image* pattern = nullptr;
  Palette pattern_palette;
  const Image* implicit_mask = nullptr;
  POINTL brush_origin{};
  Target target = Target::Rgb;
  std::optional<std::vector<RECTL>> clip;
  uint32_t mix = 13;
};
uint8_t mix_rop3(uint32_t code);
void paint(Image& target, const Image& coverage, const Paint& paint);

}  // namespace model
