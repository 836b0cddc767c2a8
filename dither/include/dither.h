// The dither module's interface: the parameter block and the four entry points.
//
// The module is loaded at run time by path; callers look the entry points up by name and call
// them through the PFN_ types below. Every entry point takes the caller's parameter block first.
//
// The parameter block is versioned: it starts with its own size in bytes and a version. A block
// whose size is smaller than the fields of its version, or whose version, screen or matrix size
// the module does not know, is refused (zero or null result); nothing past its stated size is
// read.
//
// Screens. Each screen is a square matrix of thresholds t in 1..255 tiled over the page. A pixel
// of grey g (0 black, 255 white) is a dot where t > g, so grey g puts dots on (255 - g) / 255 of
// the pixels of each matrix to within one pixel: 255 gives no dot, 0 a dot everywhere.
//  - DITH_SCREEN_BLUE_NOISE (the default): a void-and-cluster matrix; dots of light and dark
//    greys are spread evenly, without the cross-hatch of an ordered screen.
//  - DITH_SCREEN_BAYER: the recursive ordered (Bayer) matrix.
// DITH_Convert8to1 always uses the 16 x 16 matrix of the chosen screen, because its callers pass
// the page phase reduced modulo 16. DITH_Convert8to1Ex and DITH_GetTable use the larger matrix
// of side `matrixSize` (DITH_MATRIX_DEFAULT selects 64).
//
// Surfaces are the engine's locked surfaces (struct _SURFOBJ): pixel (x, y) lives in the row at
// pvScan0 + y * lDelta; 1-bit rows hold pixel x under bit 0x80 >> (x mod 8). Only the pixels
// converted are written: bits of other pixels sharing a byte, row padding and other rows are left
// as they were.
#pragma once

#include <win/windef.h>

struct _SURFOBJ;

#define DITH_PARAMS_VERSION 1

#define DITH_SCREEN_BLUE_NOISE 0
#define DITH_SCREEN_BAYER 1

// Side of the matrix used by DITH_Convert8to1Ex and DITH_GetTable: 0 (the default, 64), 16, 32
// or 64.
#define DITH_MATRIX_DEFAULT 0

// Bit sense of DITH_Convert8to1Ex's sixth argument.
#define DITH_SENSE_DOT_IS_ONE 0   // a 1 bit is a dot, a 0 bit is paper
#define DITH_SENSE_DOT_IS_ZERO 1  // the band's sense: a 0 bit is a dot of colour index 0

// DITH_GetBrush writes a 16 x 16 1-bit pattern with rows of 4 bytes (32-bit aligned, the
// engine's computed stride for that width); the 2 padding bytes of each row are written as 0.
#define DITH_BRUSH_SIDE 16
#define DITH_BRUSH_STRIDE 4
#define DITH_BRUSH_BYTES (DITH_BRUSH_SIDE * DITH_BRUSH_STRIDE)

// Version 1 of the parameter block, 16 bytes, little-endian.
typedef struct _DITH_PARAMS {
  DWORD size;        // offset 0: bytes of the block as the caller filled it, at least 16
  DWORD version;     // offset 4: DITH_PARAMS_VERSION
  DWORD screen;      // offset 8: DITH_SCREEN_BLUE_NOISE or DITH_SCREEN_BAYER
  DWORD matrixSize;  // offset 12: DITH_MATRIX_DEFAULT, 16, 32 or 64
} DITH_PARAMS;

#ifdef __cplusplus
static_assert(sizeof(DITH_PARAMS) == 16, "the version 1 block is 16 bytes");
#endif

#define DITHAPI EXTERN_C DECLSPEC_EXPORT

// Writes the 16 x 16 pattern of grey `grey` in the band's sense (0 bit a dot) at page phase
// (0, 0) into `bits` (DITH_BRUSH_BYTES bytes). FALSE for a refused block, null bits or cjBits
// smaller than DITH_BRUSH_BYTES (nothing written then).
DITHAPI BOOL DITH_GetBrush(const void* params, BYTE grey, BYTE* bits, ULONG cjBits);

// Returns the threshold matrix used by DITH_Convert8to1Ex, W x H bytes row by row, owned by
// the module and valid while it is loaded, and writes W to size[0] and H to size[1]. The levels
// are accepted for the caller's convenience and do not change the matrix. Null for a refused
// block or a null size pointer (size is then not written).
DITHAPI const BYTE* DITH_GetTable(const void* params, LONG* size, BYTE zerosLevel, BYTE onesLevel);

// Screens the 8-bit grey surface `src` into the 1-bit surface `dst` over their common size, in
// the band's sense (0 bit a dot). `phase` is the page position of pixel (0, 0), taken modulo 16
// (any value is accepted, negative ones included). Non-zero on success; zero for a refused
// block, a null pointer, a surface of the wrong format, a negative size or a row layout that
// does not hold its width; nothing is written then.
DITHAPI BOOL DITH_Convert8to1(const void* params, struct _SURFOBJ* dst, struct _SURFOBJ* src,
                              const POINTL* phase);

// Screens the rectangle `rect` of `dst` (a 1-bit surface) from the 8-bit grey surface `src`:
// destination pixel (x, y) takes source pixel (x - rect->left + srcOrigin->x,
// y - rect->top + srcOrigin->y). `phase` is the page position of the destination's pixel (0, 0),
// not reduced, so pixel (x, y) is screened with the threshold at page position
// (phase->x + x, phase->y + y). `sense` is DITH_SENSE_DOT_IS_ZERO or DITH_SENSE_DOT_IS_ONE. The
// rectangle is clipped to both surfaces; an empty one converts nothing and succeeds. Zero for a
// refused block, a null pointer, an unknown sense or a bad surface, with nothing written.
DITHAPI BOOL DITH_Convert8to1Ex(const void* params, struct _SURFOBJ* dst, struct _SURFOBJ* src,
                                const POINTL* phase, const POINTL* srcOrigin, BYTE sense,
                                const RECTL* rect);

typedef BOOL (*PFN_DITH_GetBrush)(const void*, BYTE, BYTE*, ULONG);
typedef const BYTE* (*PFN_DITH_GetTable)(const void*, LONG*, BYTE, BYTE);
typedef BOOL (*PFN_DITH_Convert8to1)(const void*, struct _SURFOBJ*, struct _SURFOBJ*,
                                     const POINTL*);
typedef BOOL (*PFN_DITH_Convert8to1Ex)(const void*, struct _SURFOBJ*, struct _SURFOBJ*,
                                       const POINTL*, const POINTL*, BYTE, const RECTL*);
