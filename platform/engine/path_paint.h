// How the path operations reach the pixels: the filler and the strokers write 1-bit coverage,
// and the coverage goes to the target through the bit-block transfer as its mask, with the
// brush under the raster operations of the mix. No path operation touches a pixel itself.
#pragma once

#include <cstdint>

#include <win/winddi.h>

#include "platform/engine/fill_spans.h"
#include "platform/engine/surface.h"

namespace engine {

// A mix code (the low four bits of a mix byte: the two-operand codes 1 to 16, 16 written as 0)
// as the ROP3 on pattern and destination: ((code - 1) mod 4) * 0x05 + ((code - 1) / 4) * 0x50,
// and 0xFF for code 0. Code 13 (copy pen) is 0xF0, 11 (no operation) 0xAA.
constexpr uint8_t mix_to_rop3(ULONG mix_byte) {
  ULONG c = mix_byte & 0xF;
  return c == 0 ? 0xFF : uint8_t(((c - 1) % 4) * 0x05 + ((c - 1) / 4) * 0x50);
}

// The part of the target a path operation may touch: the surface, cut by the clip object's
// bounds unless the clip is trivial.
RECTL drawable_area(const SurfaceView& target, const CLIPOBJ* clip);

// Paints the mask's covered pixels. The mix's low byte is the operation where the brush is
// foreground and its high byte where it is background: only a pattern brush with an implicit
// 1-bit mask has background pixels (those where its mask is 0), so the high byte matters only
// then; solid brushes and patterns without a mask are foreground everywhere. Each pixel is
// painted once, however often the path covers it.
BOOL paint_coverage(SURFOBJ* target, CoverageMask& coverage, CLIPOBJ* clip, BRUSHOBJ* brush,
                    POINTL* brush_origin, MIX mix);

// Whether the mix's operations need a brush at all.
bool mix_uses_brush(const BRUSHOBJ* brush, MIX mix);

}  // namespace engine
