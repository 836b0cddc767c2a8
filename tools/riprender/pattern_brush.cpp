/*
 * Builds a script's pattern twice from the same palette indices: as an engine bitmap of 1 or 4
 * bits a pixel for the engine to draw from, and as a realised-brush record that the realisation
 * callback copies into memory the engine allocates. The record holds the fixed header, then the
 * rows top-down, then the palette as ULONGs. brush() passes the record's address as the callback's
 * context, so this object must outlive any brush it hands out.
 */
#include "pattern_brush.h"

#include <cstring>

#include <morvane.h>

namespace riprender {

namespace {

// Rows start at this offset in the record, and the header copied to offset 0 sits ahead of them.
constexpr size_t kRowsAt = RealisedBrushBitsOffset;

// Stores palette index `v` of pixel x in a row of `bpp` bits a pixel, leftmost pixel highest.
void put_index(uint8_t* row, int bpp, int x, uint8_t v) {
  // Bits are ORed in, so the row must start zeroed. For 1 bit a pixel, x = 10 lands in byte 1 at
  // bit 5 (7 - 2). For 4 bits, even x takes the high nibble, so x = 3 goes in byte 1's low nibble.
  if (bpp == 1) row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
  else row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
}

// Called by the engine the first time the module asks for the brush's realisation.
BOOL realise(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, void* context) {
  const auto* record = static_cast<const std::vector<uint8_t>*>(context);
  // A failed allocation fails the realisation.
  void* memory = BRUSHOBJ_pvAllocRbrush(pbo, ULONG(record->size()));
  if (!memory) return FALSE;
  std::memcpy(memory, record->data(), record->size());
  return TRUE;
}

}  // namespace

PatternBrushData::PatternBrushData(const Operation& op, host::TargetKind band_kind) {
  const int w = op.pattern_width, h = op.pattern_height;
  // Up to two colours take 1 bit a pixel; more take 4, and put_index masks each index to the
  // chosen depth.
  const int bpp = op.palette.size() <= 2 ? 1 : 4;
  for (const Colour& c : op.palette) colours_.push_back(c.value());
  // Rows are padded to whole 32-bit words: 4 bits and w = 5 gives (20 + 31) / 32 * 4 = 4 bytes.
  const size_t stride = size_t((bpp * w + 31) / 32 * 4);
  const size_t palette_at = kRowsAt + stride * size_t(h);
  // Zero-filled, so row padding is zero and put_index can OR indices into the rows.
  record_.assign(palette_at + sizeof(ULONG) * colours_.size(), 0);
  RealisedBrush head{};
  head.width = w;
  head.height = h;
  head.format = bpp == 1 ? BMF_1BPP : BMF_4BPP;
  head.flags = RealisedBrushTopDown;
  head.paletteCount = ULONG(colours_.size());
  head.paletteOffset = ULONG(palette_at);
  head.kind = RealisedBrushKindPattern;
  std::memcpy(record_.data(), &head, sizeof head);
  std::memcpy(record_.data() + palette_at, colours_.data(), sizeof(ULONG) * colours_.size());

  bitmap_ = std::make_unique<host::Bitmap>(w, h, bpp == 1 ? BMF_1BPP : BMF_4BPP);
  if (!*bitmap_) return;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap_->row(y);
    // Cleared because put_index only ORs bits in.
    std::memset(row, 0, stride);
    for (int x = 0; x < w; ++x) {
      uint8_t v = op.pattern[size_t(y) * size_t(w) + size_t(x)];
      put_index(row, bpp, x, v);
      // The same index goes into row y of the record, so the bitmap and the record describe one
      // pattern.
      put_index(&record_[kRowsAt + stride * size_t(y)], bpp, x, v);
    }
  }
  xlate_ = host::Xlate::indexed(colours_, band_kind);
}

host::Brush PatternBrushData::brush(SURFOBJ* band) const {
  // The const_cast only fits the callback's void* context; realise only reads the vector.
  return host::Brush::pattern(bitmap_->surface(), xlate_.get(), nullptr, band, &realise,
                              const_cast<std::vector<uint8_t>*>(&record_));
}

}  // namespace riprender
