// ConvertToGrey: every supported source format to 8-bit grey.
//
// Grey is the luminance of band_pixels.h; the wide rows of 24 and 32-bit sources go through
// grey_rows.h.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "band_pixels.h"
#include "colour_reduction.h"
#include "grey_adjustment.h"
#include "grey_rows.h"
#include "palette_source.h"

namespace {

// One colour component of a bit-field pixel: the field's bits, scaled so that the field's
// largest value is 255. Wide: a field of more than 24 bits would overflow the product in 32.
// A mask with no bits in reach has no largest value; it gives 0 instead of a division by zero.
struct BitField {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t largest = 0;

  BitField(uint32_t m, int pixel_bits, bool truncate_to_16) : mask(m) {
    for (int bit = 0; bit < pixel_bits; ++bit)
      if (m & (1u << bit)) {
        shift = bit;
        break;
      }
    largest = m >> shift;
    if (truncate_to_16) largest &= 0xFFFF;
  }
  uint32_t operator()(uint32_t pixel) const {
    if (largest == 0) return 0;
    return uint32_t(uint64_t((pixel & mask) >> shift) * 255 / largest) & 0xFF;
  }
};

struct BitFields {
  BitField red, green, blue;
  uint8_t grey(uint32_t pixel) const { return uint8_t(luminance(red(pixel), green(pixel), blue(pixel))); }
};

// The rows both surfaces hold, handed one at a time to `convert(source_row, grey_row, width)`.
template <typename Convert>
void for_each_row(SURFOBJ* grey, SURFOBJ* source, Convert convert) {
  const LONG width = std::min(grey->sizlBitmap.cx, source->sizlBitmap.cx);
  const LONG height = std::min(grey->sizlBitmap.cy, source->sizlBitmap.cy);
  const auto* src = static_cast<const uint8_t*>(source->pvScan0);
  auto* dst = static_cast<uint8_t*>(grey->pvScan0);
  for (LONG y = 0; y < height; ++y)
    convert(src + int64_t(y) * source->lDelta, dst + int64_t(y) * grey->lDelta, width);
}

// Palettised sources: one grey per palette entry, then a table look-up per pixel.
void convert_indexed(SURFOBJ* grey, SURFOBJ* source, const uint8_t* table, int bits) {
  for_each_row(grey, source, [&](const uint8_t* s, uint8_t* d, LONG width) {
    switch (bits) {
      case 1:  // most significant bit first
        for (LONG x = 0; x < width; ++x) d[x] = table[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:  // high nibble first
        for (LONG x = 0; x < width; ++x) d[x] = table[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
      default:
        for (LONG x = 0; x < width; ++x) d[x] = table[s[x]];
    }
  });
}

void convert_palettised(SURFOBJ* grey, SURFOBJ* source, ULONG bandFormat, XLATEOBJ* xlate,
                        const GreyCurve* curve) {
  const int bits = source->iBitmapFormat == BMF_1BPP ? 1 : source->iBitmapFormat == BMF_4BPP ? 4 : 8;
  const ULONG n = 1u << bits;
  ULONG colours[256];
  source_palette(xlate, bandFormat, n, colours);
  uint8_t table[256];
  for (ULONG i = 0; i < n; ++i) {
    table[i] = luminance_of_colour(colours[i]);
    if (curve) table[i] = curve->level[table[i]];
  }
  convert_indexed(grey, source, table, bits);
}

bool source_masks(XLATEOBJ* xlate, ULONG masks[3]) {
  return xlate != nullptr && XLATEOBJ_cGetPalette(xlate, XO_SRCBITFIELDS, 3, masks) == 3;
}

void convert_16(SURFOBJ* grey, SURFOBJ* source, XLATEOBJ* xlate) {
  ULONG masks[3];
  if (!source_masks(xlate, masks)) {
    // 5-5-5: red in bits 10 to 14, green 5 to 9, blue 0 to 4.
    for_each_row(grey, source, [](const uint8_t* s, uint8_t* d, LONG width) {
      for (LONG x = 0; x < width; ++x) {
        const uint32_t p = s[2 * x] | (uint32_t(s[2 * x + 1]) << 8);
        d[x] = uint8_t(luminance(((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31,
                                 (p & 31) * 255 / 31));
      }
    });
    return;
  }
  const BitFields fields{{masks[0], 16, true}, {masks[1], 16, true}, {masks[2], 16, true}};
  for_each_row(grey, source, [&](const uint8_t* s, uint8_t* d, LONG width) {
    for (LONG x = 0; x < width; ++x) d[x] = fields.grey(s[2 * x] | (uint32_t(s[2 * x + 1]) << 8));
  });
}

// 24 and 32-bit sources with the components in bytes: `r`, `g` and `b` are their byte offsets
// within a pixel of `step` bytes.
void convert_bytes(SURFOBJ* grey, SURFOBJ* source, int step, int r, int g, int b) {
  if (step == 3 && g == 1) {
    for_each_row(grey, source, [=](const uint8_t* s, uint8_t* d, LONG width) { grey_row_24(s, d, width, r, b); });
    return;
  }
  for_each_row(grey, source, [=](const uint8_t* s, uint8_t* d, LONG width) {
    for (LONG x = 0; x < width; ++x, s += step) d[x] = uint8_t(luminance(s[r], s[g], s[b]));
  });
}

void convert_24_32(SURFOBJ* grey, SURFOBJ* source, XLATEOBJ* xlate) {
  const int step = source->iBitmapFormat == BMF_24BPP ? 3 : 4;
  ULONG masks[3];
  const bool given = source_masks(xlate, masks);
  if (!given || (masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF))
    return convert_bytes(grey, source, step, 2, 1, 0);
  if (masks[0] == 0x0000FF && masks[1] == 0x00FF00 && masks[2] == 0xFF0000)
    return convert_bytes(grey, source, step, 0, 1, 2);
  const int bits = step * 8;
  const BitFields fields{{masks[0], bits, false}, {masks[1], bits, false}, {masks[2], bits, false}};
  for_each_row(grey, source, [&](const uint8_t* s, uint8_t* d, LONG width) {
    for (LONG x = 0; x < width; ++x, s += step) {
      uint32_t p = s[0] | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
      if (step == 4) p |= uint32_t(s[3]) << 24;
      d[x] = fields.grey(p);
    }
  });
}

void apply_curve(SURFOBJ* grey, const GreyCurve& curve) {
  for_each_row(grey, grey, [&](const uint8_t*, uint8_t* d, LONG width) {
    for (LONG x = 0; x < width; ++x) d[x] = curve.level[d[x]];
  });
}

}  // namespace

BOOL ConvertToGrey(const RipContext* context, SURFOBJ* grey, SURFOBJ* source, ULONG bandFormat,
                   XLATEOBJ* xlate) {
  std::memset(grey->pvBits, kWhite, grey->cjBits);
  const RipInfo& info = context->info;
  const bool adjust = info.brightness != 0 || info.contrast != 0;
  GreyCurve curve{};
  if (adjust) curve = make_grey_curve(info.contrast, info.brightness);

  switch (source->iBitmapFormat) {
    case BMF_1BPP:
    case BMF_4BPP:
    case BMF_8BPP:
      convert_palettised(grey, source, bandFormat, xlate, adjust ? &curve : nullptr);
      return TRUE;
    case BMF_16BPP:
      convert_16(grey, source, xlate);
      break;
    case BMF_24BPP:
    case BMF_32BPP:
      convert_24_32(grey, source, xlate);
      break;
    default:
      return FALSE;
  }
  if (adjust) apply_curve(grey, curve);
  return TRUE;
}
