// RealisePattern: one period of a kind-13 pattern at device resolution in the band's format.
#include <algorithm>
#include <cstdint>

#include "band_pixels.h"
#include "colour_reduction.h"
#include "engine_guards.h"
#include "pattern_brush.h"

namespace {

// The realised pattern formats: 1, 4 and 8-bit palette indices and 24-bit colour.
int pattern_bits_per_pixel(ULONG format) {
  const int bpp = bits_per_pixel(format);
  return bpp == 16 || bpp == 32 ? 0 : bpp;
}

// The pattern's rows as grey, written into the 8-bit `grey` surface of the pattern's size.
bool pattern_to_grey(const RealisedBrush* rb, SURFOBJ* grey) {
  const int bpp = pattern_bits_per_pixel(rb->format);
  if (bpp == 0 || (bpp < 24 && rb->paletteCount == 0)) return false;
  const auto* base = reinterpret_cast<const uint8_t*>(rb);
  const int64_t stride = (int64_t{bpp} * rb->width + 31) / 32 * 4;

  // Grey per palette index; indices past the palette read as black, as the engine translates
  // them. Two black entries are the driver's way of saying black and white.
  BYTE table[256] = {};
  if (bpp < 24) {
    const auto* palette = reinterpret_cast<const ULONG*>(base + rb->paletteOffset);
    const ULONG n = std::min<ULONG>(rb->paletteCount, 1u << bpp);
    for (ULONG i = 0; i < n; ++i) table[i] = luminance_of_colour(palette[i]);
    if (rb->paletteCount == 2 && palette[0] == 0 && palette[1] == 0) table[1] = 255;
  }
  const bool top_down = (rb->flags & RealisedBrushTopDown) != 0;
  for (LONG y = 0; y < rb->height; ++y) {
    const uint8_t* row = base + RealisedBrushBitsOffset + stride * (top_down ? y : rb->height - 1 - y);
    uint8_t* out = row_at(grey, y);
    for (LONG x = 0; x < rb->width; ++x) {
      switch (bpp) {
        case 1: out[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: out[x] = table[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4]; break;
        case 8: out[x] = table[row[x]]; break;
        default: out[x] = luminance(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
      }
    }
  }
  return true;
}

}  // namespace

HBITMAP RealisePattern(const RipContext* context, ULONG bandFormat, BRUSHOBJ* brush,
                       const RealisedBrush* realised) {
  if (bandFormat != BMF_1BPP && bandFormat != BMF_8BPP && bandFormat != BMF_24BPP) return nullptr;
  if (realised == nullptr || realised->width <= 0 || realised->height <= 0) return nullptr;
  const LONG w = realised->width, h = realised->height;
  // Below the pattern's own resolution the pattern is drawn at its own size, as the engine
  // draws it, rather than at size 0.
  const int64_t k = std::max(1, context->info.graphicsResolution / kBasicResolution);
  if (k * w > INT32_MAX || k * h > INT32_MAX) return nullptr;

  const ULONG work_format = bandFormat == BMF_24BPP ? BMF_24BPP : BMF_8BPP;
  EngineBitmap first_bitmap = EngineBitmap::create(w, h, work_format);
  if (!first_bitmap) return nullptr;
  SurfaceLock first(first_bitmap.get());
  if (!first) return nullptr;
  RECTL pattern_rect{0, 0, w, h};
  if (bandFormat == BMF_24BPP) {
    POINTL origin{0, 0};
    if (!EngBitBlt(first.get(), nullptr, nullptr, nullptr, nullptr, &pattern_rect, nullptr, nullptr,
                   brush, &origin, 0xF0F0))
      return nullptr;
  } else if (!pattern_to_grey(realised, first.get())) {
    return nullptr;
  }

  const LONG kw = LONG(k * w), kh = LONG(k * h);
  EngineBitmap scaled_bitmap = EngineBitmap::create(kw, kh, work_format);
  if (!scaled_bitmap) return nullptr;
  SurfaceLock scaled(scaled_bitmap.get());
  if (!scaled) return nullptr;
  RECTL scaled_rect{0, 0, kw, kh};
  if (!EngStretchBlt(scaled.get(), first.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                     &scaled_rect, &pattern_rect, nullptr, COLORONCOLOR))
    return nullptr;
  if (bandFormat != BMF_1BPP) {
    scaled.unlock();
    return scaled_bitmap.release();
  }

  EngineBitmap mono_bitmap = EngineBitmap::create(kw, kh, BMF_1BPP);
  if (!mono_bitmap) return nullptr;
  SurfaceLock mono(mono_bitmap.get());
  if (!mono || !Dither8To1(context, scaled.get(), mono.get(), POINTL{0, 0})) return nullptr;
  mono.unlock();
  return mono_bitmap.release();
}
