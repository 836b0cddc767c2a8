// The fields of the engine's locked surface that the module reads, and their checks.
//
// The module is built on its own, against the declared interface of windef.h only, so it
// describes the surface record itself: the engine's SURFOBJ layout on 64-bit x86 (four handles,
// then the size, the bits, the first row and the stride, the format). Where the engine's own
// declaration is at hand the layouts are checked against each other at compile time.
#pragma once

#include <win/windef.h>

#include <cstddef>
#include <cstdint>

#if __has_include(<win/winddi.h>)
#include <win/winddi.h>
#define DITHER_HAVE_ENGINE_SURFOBJ 1
#endif

// Declared at global scope, as the interface header and the engine declare it, so that a first
// mention inside a namespace does not declare another type.
struct _SURFOBJ;

namespace dither {

struct SurfaceRecord {
  void* dhsurf;
  void* hsurf;
  void* dhpdev;
  void* hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  void* pvBits;
  void* pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};
static_assert(offsetof(SurfaceRecord, sizlBitmap) == 32 && offsetof(SurfaceRecord, pvScan0) == 56 &&
              offsetof(SurfaceRecord, lDelta) == 64 && offsetof(SurfaceRecord, iBitmapFormat) == 72 &&
              sizeof(SurfaceRecord) == 80);

#ifdef DITHER_HAVE_ENGINE_SURFOBJ
static_assert(offsetof(SURFOBJ, sizlBitmap) == offsetof(SurfaceRecord, sizlBitmap) &&
              offsetof(SURFOBJ, cjBits) == offsetof(SurfaceRecord, cjBits) &&
              offsetof(SURFOBJ, pvBits) == offsetof(SurfaceRecord, pvBits) &&
              offsetof(SURFOBJ, pvScan0) == offsetof(SurfaceRecord, pvScan0) &&
              offsetof(SURFOBJ, lDelta) == offsetof(SurfaceRecord, lDelta) &&
              offsetof(SURFOBJ, iBitmapFormat) == offsetof(SurfaceRecord, iBitmapFormat),
              "the module reads the engine's surface record");
#endif

// Engine format numbers of the two formats the module converts between.
constexpr ULONG kFormat1bpp = 1;
constexpr ULONG kFormat8bpp = 3;

// A surface's pixels as the module addresses them: row y starts at scan0 + y * stride.
struct PixelView {
  uint8_t* scan0 = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;

  uint8_t* row(int32_t y) const { return scan0 + static_cast<ptrdiff_t>(y) * stride; }
};

// Reads `surface` as a surface of `format`. False for a null record, another format, a negative
// size, a missing first row, a stride too short for the width, or rows that reach outside the
// surface's bits when the engine gives their extent (pvBits and cjBits).
bool view_surface(const struct _SURFOBJ* surface, ULONG format, PixelView& view);

}  // namespace dither
