// MORVANE, the printer driver's raster module: the record the driver shares with it, the band
// status bits and the exported calls.
//
// The driver creates a render context with KoRipInit, hands it to every call of a job and frees
// it with KoRipExit. Results are 1 for success and 0 for failure.
#pragma once

#include <cstddef>

#include <win/winddi.h>
#include <win/wingdi.h>

#define MORVANEAPI EXTERN_C DECLSPEC_EXPORT

// The driver's record, a fixed little-endian layout of 96 bytes. Bytes marked reserved are
// not read by the module.
typedef struct _RipInfo {
  ULONG size;                  // bytes of the caller's record; the context's copy always holds 96
  SHORT graphicsResolution;    // dots per inch for paths, glyphs and brush patterns
  SHORT resolution;            // dots per inch for the stamps
  BYTE patternSplit;           // non-zero: the module draws pattern brushes of its own kind
  BYTE thinLineMode;           // non-zero: the module strokes cosmetic lines itself
  BYTE textMode;               // glyph output mode
  BYTE reserved11;
  USHORT textSizeLimit;        // point-size limit of glyph output
  BYTE liftImageBlack;         // non-zero: split transfer of images and lifting of pure black
  BYTE reserved15;
  SHORT brightness;            // grey brightness for reduced sources
  SHORT contrast;              // grey contrast for reduced sources
  BYTE reserved20[8];
  BYTE engineHalftone;         // non-zero: sources are left to the engine unreduced
  BYTE reserved29[3];
  void* ditherParams;          // the dither module's parameter block, passed through unchanged
  ULONG ditherParamsSize;      // its size in bytes
  POINTL patternOffset;        // band position for aligning brush patterns
  POINTL bandOrigin;           // page position of the band surface's top-left pixel
  POINTL pageOffset;           // offset subtracted from stamp positions
  COLORADJUSTMENT colourAdjustment;  // handed to the engine's stretched transfer
  ULONG stretchMode;           // stretch mode of shrinking transfers to 24-bit bands
} RipInfo;

static_assert(sizeof(RipInfo) == 96, "the driver's record is 96 bytes");
static_assert(offsetof(RipInfo, size) == 0);
static_assert(offsetof(RipInfo, graphicsResolution) == 4);
static_assert(offsetof(RipInfo, resolution) == 6);
static_assert(offsetof(RipInfo, patternSplit) == 8);
static_assert(offsetof(RipInfo, thinLineMode) == 9);
static_assert(offsetof(RipInfo, textMode) == 10);
static_assert(offsetof(RipInfo, reserved11) == 11);
static_assert(offsetof(RipInfo, textSizeLimit) == 12);
static_assert(offsetof(RipInfo, liftImageBlack) == 14);
static_assert(offsetof(RipInfo, reserved15) == 15);
static_assert(offsetof(RipInfo, brightness) == 16);
static_assert(offsetof(RipInfo, contrast) == 18);
static_assert(offsetof(RipInfo, reserved20) == 20);
static_assert(offsetof(RipInfo, engineHalftone) == 28);
static_assert(offsetof(RipInfo, reserved29) == 29);
static_assert(offsetof(RipInfo, ditherParams) == 32);
static_assert(offsetof(RipInfo, ditherParamsSize) == 40);
static_assert(offsetof(RipInfo, patternOffset) == 44);
static_assert(offsetof(RipInfo, bandOrigin) == 52);
static_assert(offsetof(RipInfo, pageOffset) == 60);
static_assert(offsetof(RipInfo, colourAdjustment) == 68);
static_assert(offsetof(RipInfo, stretchMode) == 92);

// The driver's realisation of a pattern brush, read through BRUSHOBJ_pvGetRbrush. The pattern
// rows follow the record at RealisedBrushBitsOffset, each padded to a multiple of 4 bytes; the
// palette (32-bit colours, red in the low byte) lies paletteOffset bytes from the record's start.
typedef struct RealisedBrush {
  LONG width;            // pattern width in pixels
  LONG height;           // pattern height in pixels
  LONG format;           // BMF_1BPP, BMF_4BPP, BMF_8BPP or BMF_24BPP (blue, green, red)
  BYTE flags;            // RealisedBrushTopDown: rows stored top-down, else bottom-up
  BYTE reserved13[3];
  ULONG paletteCount;    // palette entries; 0 for 24-bit patterns
  ULONG paletteOffset;   // byte offset of the palette from the start of the record
  BYTE reserved24[16];
  ULONG kind;            // RealisedBrushKindPattern: a pattern brush the module draws itself
} RealisedBrush;

#define RealisedBrushTopDown 0x01
#define RealisedBrushKindPattern 13u
#define RealisedBrushBitsOffset 44

static_assert(sizeof(RealisedBrush) == RealisedBrushBitsOffset, "the pattern rows follow at 44");
static_assert(offsetof(RealisedBrush, width) == 0);
static_assert(offsetof(RealisedBrush, height) == 4);
static_assert(offsetof(RealisedBrush, format) == 8);
static_assert(offsetof(RealisedBrush, flags) == 12);
static_assert(offsetof(RealisedBrush, paletteCount) == 16);
static_assert(offsetof(RealisedBrush, paletteOffset) == 20);
static_assert(offsetof(RealisedBrush, kind) == 40);

// Band status bits reported by KoRipGetStatus.
#define StatusMarked 0x1u      // a drawing operation was accepted for the band
#define StatusMultiLevel 0x8u  // a source of 8 bits per pixel or more was drawn on it

// The render context, opaque to the driver.
typedef struct RipContext RipContext;

// ---- Lifecycle -------------------------------------------------------------------------------

// Creates a context from the driver's record and binds the dither module at `ditherPath` if no
// module is bound yet. 1 with the context stored in *context; 0 (nothing stored) for a null
// record or out pointer or when memory runs out. A module that cannot be bound is not an error.
MORVANEAPI BOOL KoRipInit(const RipInfo* info, RipContext** context, LPCWSTR ditherPath);
// A new page: copies the record in (when given), clears the status and drops the cached masks.
MORVANEAPI BOOL KoRipReset(RipContext* context, const RipInfo* info);
// The next band of the same page: copies the record in (when given), keeps status and masks.
MORVANEAPI BOOL KoRipNextBand(RipContext* context, const RipInfo* info);
MORVANEAPI BOOL KoRipGetStatus(RipContext* context, ULONG* status);
// Frees the context (null accepted), unloads the dither module and ends the image library's
// start-up.
MORVANEAPI VOID KoRipExit(RipContext* context);

// ---- Transfers -------------------------------------------------------------------------------

// The driver's bit-block transfer: sources reduced to 1 and 8-bit bands, pattern brushes of the
// module's own kind tiled by the module, pure image black lifted on 24-bit bands.
MORVANEAPI BOOL KoRipBitBlt(RipContext* context, SURFOBJ* psoTrg, SURFOBJ* psoSrc,
                            SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                            POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                            ROP4 rop4);
MORVANEAPI BOOL KoRipCopyBits(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                              CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
// The driver's stretched transfer: on 1-bit bands stretched in grey and screened at device
// resolution; the stretch mode chosen from the band format and the direction of scaling.
MORVANEAPI BOOL KoRipStretchBlt(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

// ---- Calls handed to the engine unchanged ----------------------------------------------------

MORVANEAPI BOOL KoRipStretchBltROP(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                   SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                                   DWORD rop4);
MORVANEAPI BOOL KoRipAlphaBlend(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                                BLENDOBJ* pBlendObj);
MORVANEAPI BOOL KoRipPlgBlt(RipContext* context, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk,
                            CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                            POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                            ULONG iMode);
MORVANEAPI BOOL KoRipTransparentBlt(RipContext* context, SURFOBJ* psoDst, SURFOBJ* psoSrc,
                                    CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                    ULONG iTransColor, ULONG ulReserved);
MORVANEAPI BOOL KoRipGradientFill(RipContext* context, SURFOBJ* psoDest, CLIPOBJ* pco,
                                  XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                                  ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                                  ULONG ulMode);

// ---- Surface operations ----------------------------------------------------------------------

// Fills `rect` of the surface with colour index 0. 0 only when the surface cannot be locked.
MORVANEAPI BOOL KoRipDrawRect(HSURF surface, RECTL* rect);

// ---- Paths and glyphs ------------------------------------------------------------------------

// The driver's path calls. Fills with pattern brushes of the module's own kind are drawn by the
// module while patternSplit is set (it is cleared when such a fill fails, and the engine fills);
// unstyled cosmetic lines are widened by the resolution while thinLineMode is set; everything
// else goes to the engine unchanged. Brush origins of pattern brushes on 24-bit bands follow
// patternOffset. 0 for an invalid context, else the drawing's result.
MORVANEAPI BOOL KoRipStrokePath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                                XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                LINEATTRS* plineattrs, MIX mix);
MORVANEAPI BOOL KoRipFillPath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                              BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
MORVANEAPI BOOL KoRipStrokeAndFillPath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo,
                                       CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                       POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
// The driver's glyph output. With textMode 1 text of at most textSizeLimit points is emboldened
// (each glyph pixel also covers its left and lower neighbour); with textMode 2 only white text
// at 600 dots per inch. 0 for an invalid context, a missing surface, string or font, or a device
// font.
MORVANEAPI BOOL KoRipTextOut(RipContext* context, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo,
                             CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                             BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// ---- Stamps ----------------------------------------------------------------------------------

// Stamp merge modes of KoRipDrawDIBWaterMarkTxt.
#define StampBlend 1     // the pixels under the text move almost halfway toward the colour
#define StampUnderlay 2  // only white pixels under the text take the colour
#define StampOverlay 3   // any other value: the text is painted in the colour

// One line of watermark text whose centre lies at `position` (page pixels, less pageOffset),
// turned by the font's escapement; the band's part of it, from bandOrigin, is merged onto the
// output surface (the band when null). `font` holds the height in points; `colour` is a pixel
// value of the output (a grey level on 1-bit bands, halftoned there). 1 when merged; 0 when
// nothing (or on 1-bit bands in overlay mode only the white knock-out) was drawn. The context
// is neither validated nor marked.
MORVANEAPI BOOL KoRipDrawDIBWaterMarkTxt(RipContext* context, HSURF band, HSURF output,
                                         LONG pageWidth, LONG pageHeight, BYTE outline,
                                         BYTE mergeMode, LPCWSTR text, const LOGFONTW* font,
                                         POINTL position, ULONG colour);
// One horizontal line of text laid out by DrawTextW in `rect` (band pixels) with `format`
// (single line and no prefix added), in `textColour` and, when boxed, on its background cells
// in `boxColour` (RGB values; grey levels on 1 and 8-bit bands, halftoned on 1-bit ones). 1 when
// painted, 0 otherwise.
MORVANEAPI BOOL KoRipDrawDIBDateTimeTxt(RipContext* context, HSURF band, LPCWSTR text, BYTE boxed,
                                        const LOGFONTW* font, const RECT* rect, USHORT format,
                                        ULONG textColour, ULONG boxColour);
