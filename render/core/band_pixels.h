// The rules of band pixels that every part of the module follows: where a row starts, how wide
// a pixel is, grey by the luminance weights, the watermark blend, the page-anchored phase of
// screens and tiles, white, the pattern's own resolution, the merge modes of the stamps and the
// bitmap watermark's result codes.
#pragma once

#include <cstdint>

#include <win/winddi.h>

#include <morvane.h>

// Row y of a surface. Rows are lDelta bytes apart from pvScan0 (negative on bottom-up
// surfaces); the product is taken wide so that a tall band cannot overflow it.
inline BYTE* row_at(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta; }
inline const BYTE* row_at(const SURFOBJ* so, LONG y) {
  return static_cast<const BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta;
}

// Bits per pixel of an uncompressed format; 0 for the run-length formats and unknown values.
constexpr int bits_per_pixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// Bytes per pixel of the formats whose colours are whole bytes: 1 (grey), 3 (red, green, blue in
// byte order) and 4 (the same and an unused byte). 0 for the rest: 1 and 4-bit pixels share
// their bytes, 16-bit pixels hold bit fields.
constexpr int pixel_bytes(ULONG format) {
  switch (format) {
    case BMF_8BPP: return 1;
    case BMF_24BPP: return 3;
    case BMF_32BPP: return 4;
    default: return 0;
  }
}

// The colour bytes of such a pixel: grey alone, or red, green and blue.
constexpr int colour_channels(int bytes) { return bytes == 1 ? 1 : 3; }

// Grey is (30 red + 59 green + 11 blue) / 100, truncated. The weighted sum is at most 25500.
constexpr uint32_t kRedWeight = 30, kGreenWeight = 59, kBlueWeight = 11;
constexpr uint32_t kLuminanceMax = 255 * (kRedWeight + kGreenWeight + kBlueWeight);
constexpr uint32_t luminance_sum(uint32_t r, uint32_t g, uint32_t b) {
  return kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
}
constexpr BYTE luminance(uint32_t r, uint32_t g, uint32_t b) { return BYTE(luminance_sum(r, g, b) / 100); }
// Of a colour value with red in its low byte, as brushes and stamps give it.
constexpr BYTE luminance_of_colour(ULONG colour) {
  return luminance(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
// Of a pixel of the image library, blue, green, red in byte order.
inline BYTE luminance_of_bgr(const BYTE* bgr) { return luminance(bgr[2], bgr[1], bgr[0]); }

// The blend of the watermarks: the page byte moves almost halfway toward the ink,
// ink + (page - ink) x 127 / 256, the division truncating toward zero.
constexpr BYTE blend_step(BYTE page, BYTE ink) { return BYTE(int(ink) + (int(page) - int(ink)) * 127 / 256); }

// The phase of a page-anchored screen or tile at page coordinate `value`: the remainder modulo
// `period` taken non-negative, so that positions left of or above the page origin continue the
// pattern. Wide, since the coordinate is a sum of the caller's origins.
constexpr LONG page_phase(int64_t value, LONG period) {
  const int64_t r = value % period;
  return LONG(r < 0 ? r + period : r);
}

// White on the byte formats, and as a colour value.
constexpr BYTE kWhite = 0xFF;
constexpr ULONG kWhiteColour = 0xFFFFFF;
constexpr ULONG kBlackColour = 0;

// A pattern brush's own resolution: each of its pixels covers graphicsResolution / 150 device
// pixels (at least one).
constexpr int kBasicResolution = 150;

// How a stamp or bitmap watermark meets the page under it: painted over it, blended into it, or
// drawn only where the page is white. Other stands for a bitmap watermark's unknown mode value.
enum class MergeMode { Overlay, Blend, Underlay, Other };

// The text watermark's mode byte: StampBlend, StampUnderlay, any other value overlays.
constexpr MergeMode text_merge_mode(BYTE mode) {
  return mode == StampBlend ? MergeMode::Blend : mode == StampUnderlay ? MergeMode::Underlay : MergeMode::Overlay;
}
// The bitmap watermark's mode byte: 0 overlay, 1 blend, 2 underlay.
constexpr MergeMode bitmap_merge_mode(BYTE mode) {
  switch (mode) {
    case 0: return MergeMode::Overlay;
    case 1: return MergeMode::Blend;
    case 2: return MergeMode::Underlay;
    default: return MergeMode::Other;
  }
}

// The bitmap watermark's result codes. Negative values are failures; the export turns them into
// FALSE. A plain enumeration: its values are the renderers' integer results.
enum WatermarkResult : int {
  kWatermarkDone = 0,          // drawn, or nothing to draw
  kWatermarkNoScreen = -1,     // no screen from the dither module, or a tile left undrawn
  kWatermarkNoGreySurface = -2,
  kWatermarkMaskUnlocked = -3,  // the new StampMask cannot be locked
  kWatermarkNoMemoryContext = -4,  // or the tile bitmap cannot be selected into it
  kWatermarkNoTileBitmap = -5,
  kWatermarkNoDisplay = -6,
  kWatermarkOffBand = -7,  // nothing of the watermark on this band, or too large to draw
  kWatermarkLockFailed = -8,
  kWatermarkNoPicture = -9,  // the picture cannot be loaded
};
