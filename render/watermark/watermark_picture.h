// The watermark picture as the renderers use it, prepared once and kept in the render context
// from band to band. The driver calls the watermark once a band with the same file; decoding,
// flattening and lightening a large picture for every band cost more than drawing it, and a band
// the picture misses should cost nothing.
//
// A kept picture is used again when the file is the same file, unchanged (same volume, file
// index, size and time of last write) and it was prepared the same way; anything else loads it
// afresh. A page may carry several watermarks: the context keeps the pictures of the last few
// (kMaxKeptPictures), the least recently used making room. KoRipReset and KoRipExit free them,
// so each page reads its pictures at least once.
#pragma once

#include <memory>

#include <win/gdiplus.h>
#include <win/winbase.h>

#include "core/rip_context.h"
#include "watermark/watermark_image.h"

// What the file looked like when it was read.
struct FileIdentity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  DWORD sizeHigh = 0, sizeLow = 0;
  FILETIME written{};
  bool operator==(const FileIdentity& o) const;
};

// The identity of the file at `path`; false when it cannot be opened for reading.
bool identify_file(LPCWSTR path, FileIdentity& identity);

// How a picture is prepared: for 1-bit bands (flattened to 24 bits over white, lightened and
// locked for reading), for colour bands (as decoded, lightened), or for a separate colour output
// (one solid marker colour).
enum class PictureUse { Mono, Colour, ColourMarker };

struct WatermarkPicture {
  WatermarkPicture() = default;
  WatermarkPicture(const WatermarkPicture&) = delete;
  WatermarkPicture& operator=(const WatermarkPicture&) = delete;

  FileIdentity file;
  bool reusable = false;  // false when the file changed while it was read
  PictureUse use = PictureUse::Colour;
  BYTE lightening = 0;
  UINT width = 0, height = 0;
  float horizontalResolution = 0, verticalResolution = 0;
  LockedWatermarkImage mono;  // PictureUse::Mono
  ImageRef colour;            // the other uses
};

constexpr int kMaxKeptPictures = 4;

// What the render context keeps for the bitmap watermark between bands.
struct WatermarkPictures {
  std::unique_ptr<WatermarkPicture> pictures[kMaxKeptPictures];
  unsigned lastUse[kMaxKeptPictures] = {};  // 0: the slot is empty
  unsigned uses = 0;
  TileMemory memory;  // the colour renderer's work pixels, kept for the next band
};

// The context's picture of `path` prepared for `use`, made afresh unless a kept one is the same
// file prepared the same way. Null when the file cannot be read or decoded.
WatermarkPicture* acquire_watermark_picture(RipContext* context, LPCWSTR path, PictureUse use, BYTE lightening);

// The work memory kept in the context; null before a picture was acquired.
TileMemory* kept_tile_memory(RipContext* context);

// The 24-bit header under which the 1-bit renderer stretches a picture's locked pixels: top-down
// when its rows run down, with the picture's pixels per metre.
BITMAPINFO mono_picture_header(const Gdiplus::BitmapData& pixels, LONG ppmX, LONG ppmY);
