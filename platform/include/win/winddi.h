// The graphics engine for printer drivers: the objects the engine hands a driver, the
// constants that describe them and the engine services a driver calls.
#pragma once

#include <win/windef.h>

typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG HGLYPH;
// Twenty-eight integer bits and four fraction bits, so one unit is a sixteenth of a pixel: 16
// stands for 1.0 and 24 for 1.5.
typedef LONG FIX;  // 28.4 fixed point
typedef FLOAT FLOATL;
typedef LONG PTRDIFF;
typedef SHORT FWORD;
typedef USHORT UFWORD;
typedef BYTE FSHORT_;

// Each declared handle is its own type, so an HSURF cannot be passed where a DHSURF or an HDEV is
// expected without a cast.
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(HDEV);

// Both coordinates are FIX, so a point at pixel (2, 3) is stored as (32, 48).
typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _POINTFL {
  FLOATL x;
  FLOATL y;
} POINTFL, *PPOINTFL;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// The union does not record which member holds the value; the structure that carries it, or the
// call it goes to, decides whether the four bytes are read as FLOATL or as LONG.
typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// ---- Surfaces -------------------------------------------------------------------------------

#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// EngCreateBitmap flags and SURFOBJ::fjBitmap bits.
#define BMF_TOPDOWN 0x0001
// These flag bits share values with the format numbers above (BMF_TOPDOWN and BMF_1BPP are both 1,
// BMF_NOZEROINIT and BMF_4BPP both 2), so a format number belongs in iBitmapFormat and a flag in
// fjBitmap or fl, never the other way round.
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

typedef struct _SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  // sizlBitmap is in pixels; cjBits is the byte size of the whole block, which is 1000 in the
  // example below.
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;     // start of the bits block (the lowest address)
  PVOID pvScan0;    // first scan line of the picture
  LONG lDelta;      // bytes from one scan line to the next, negative for bottom-up
  ULONG iUniq;
  ULONG iBitmapFormat;
  // iType takes an STYPE_ value and fjBitmap takes BMF_ flag bits.
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// ---- Clipping -------------------------------------------------------------------------------

#define DC_TRIVIAL 0
// The DC_ values run 0, 1, 3 rather than 0, 1, 2, so test them by name, not as a range or an array
// index.
#define DC_RECT 1
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0L

// Bit 0 means leftward and bit 1 upward. So CD_LEFTWARDS is the same value as CD_LEFTDOWN,
// CD_UPWARDS the same as CD_RIGHTUP, and CD_LEFTUP (3) sets both bits. CD_ANY (4) lies outside
// those two bits.
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

// The clip rectangles are not stored in this structure; they are read out with CLIPOBJ_cEnumStart
// and then CLIPOBJ_bEnum.
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

// arcl is declared with one element, but the caller sizes the buffer for more and c says how many
// were filled. Room for 8 rectangles takes sizeof(ENUMRECTS) + 7 * sizeof(RECTL) bytes, which is
// 20 + 112 = 132 with four-byte LONGs. That byte count is what CLIPOBJ_bEnum takes as cj.
typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// ---- Colour translation ---------------------------------------------------------------------

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// These are selectors for the iPal argument of XLATEOBJ_cGetPalette, not flag bits. XO_SRCPALETTE
// and XO_TRIVIAL are both 1, so the two sets must not be mixed.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// flXlate holds XO_ flag bits, iSrcType and iDstType hold PAL_ bits, and pulXlate points to
// cEntries values.
typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

// ---- Brushes --------------------------------------------------------------------------------

#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04
#define BR_ORIGCOLOR 0x08

typedef struct _BRUSHOBJ {
  ULONG iSolidColor;  // pixel value in the target's format, 0xFFFFFFFF for a pattern brush
  PVOID pvRbrush;     // the driver's realisation, once asked for
  // Holds BR_ bits.
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

// ---- Paths and lines ------------------------------------------------------------------------

#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

// PD_ALL ORs all five bits together into 0x1F.
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

// pptfx points to count POINTFIX entries, each in sixteenths of a pixel; flags holds the PD_ bits
// for these points.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

// These go in the flOptions of EngFillPath and EngStrokeAndFillPath to choose the fill rule.
#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

// JOIN_ROUND and ENDCAP_ROUND are both 0, so a zeroed LINEATTRS asks for round joins and round end
// caps.
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// pstyle points to cstyle FLOAT_LONG entries, so with cstyle 0 there is nothing to read through
// it. fl holds LA_ bits.
typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

// ---- Transforms -----------------------------------------------------------------------------

#define XF_LTOL 0L
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L

// DDI_ERROR has every bit set, which keeps it apart from the GX_ results 0 to 3 that
// XFORMOBJ_iGetXform returns.
#define DDI_ERROR 0xFFFFFFFFUL

#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L

// Opaque here: its only field is reserved, and the matrix is read into an XFORML through
// XFORMOBJ_iGetXform.
typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// A point (x, y) maps to (x*eM11 + y*eM21 + eDx, x*eM12 + y*eM22 + eDy). For example, with eM11 =
// eM22 = 2, eM12 = eM21 = 0, eDx = 10 and eDy = 0, the point (3, 4) becomes (16, 8).
typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// ---- Fonts and strings ----------------------------------------------------------------------

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000
// FO_HGLYPHS is 0, so it can never be found by masking flFontType.
#define FO_HGLYPHS 0x00000000

// Metrics are reached through FONTOBJ_pifi and glyphs through FONTOBJ_cGetGlyphs, not through
// fields of this structure.
typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// aj is declared with one byte, but the glyph image fills as many bytes as sizlBitmap needs, so a
// GLYPHBITS is never copied by its sizeof.
typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
} GLYPHBITS;

// Which member is valid depends on the mode passed to FONTOBJ_cGetGlyphs: FO_GLYPHBITS goes with
// pgb and FO_PATHOBJ with ppo.
typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

// FONTOBJ_cGetGlyphs modes.
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// These bits are found in STROBJ::flAccel.
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040

// pgp points to cGlyphs glyph positions, and pwszOrg to the string's characters.
typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;

typedef struct _PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

// Font metrics as the engine reports them for a realised font.
typedef struct _IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  // Each dp field is a byte offset from the start of this structure, not a pointer. With a
  // dpwszFamilyName of 0x100, the family name begins at (BYTE*)pifi + 0x100. cjThis covers the
  // structure together with the data those offsets reach.
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  // FWORD metrics are in font design units measured against fwdUnitsPerEm. With 2048 units per em,
  // an fwdWinAscender of 1536 at a 16-pixel em comes to 1536 * 16 / 2048 = 12 pixels.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
} IFIMETRICS, *PIFIMETRICS;

// ---- Blending -------------------------------------------------------------------------------

typedef struct _BLENDOBJ {
  BLENDFUNCTION BlendFunction;
} BLENDOBJ, *PBLENDOBJ;

// ---- Engine services ------------------------------------------------------------------------

// Surfaces.
ENGAPI HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Each EngLockSurface is paired with an EngUnlockSurface on the SURFOBJ it returned.
ENGAPI SURFOBJ* EngLockSurface(HSURF hsurf);
ENGAPI VOID EngUnlockSurface(SURFOBJ* pso);
ENGAPI BOOL EngDeleteSurface(HSURF hsurf);

// Transfers.
ENGAPI BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                      BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
ENGAPI BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclDest, POINTL* pptlSrc);

// Objects.
ENGAPI ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
ENGAPI ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ENGAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ENGAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ENGAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
// Call this before CLIPOBJ_bEnum. iType takes CT_RECTANGLES and iDirection a CD_ value.
ENGAPI ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                ULONG cLimit);
ENGAPI BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);

// Stretched and composited transfers.
ENGAPI BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                          RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
ENGAPI BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                             BRUSHOBJ* pbo, DWORD rop4);
ENGAPI BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
ENGAPI BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor,
                              ULONG ulReserved);
ENGAPI BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                            ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                            POINTL* pptlDitherOrg, ULONG ulMode);
ENGAPI BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                      POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);

// Paths.
ENGAPI VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);
// PATHOBJ_vEnumStart comes before the PATHOBJ_bEnum calls, and each of those fills one PATHDATA.
ENGAPI VOID PATHOBJ_vEnumStart(PATHOBJ* ppo);
ENGAPI BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
ENGAPI BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ENGAPI BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                        POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
ENGAPI BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                 POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);

// Transforms.
ENGAPI ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// iMode takes an XF_ value, which also decides what pvIn and pvOut point to.
ENGAPI BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                 PVOID pvOut);

// Fonts and text.
ENGAPI IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
ENGAPI XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// iMode is FO_GLYPHBITS or FO_PATHOBJ, which matches the GLYPHDEF member that will be valid.
ENGAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                PVOID* ppvGlyph);
ENGAPI VOID STROBJ_vEnumStart(STROBJ* pstro);
// Start each pass with STROBJ_vEnumStart. Each call hands back glyph positions through ppgpos,
// with their count in pc.
ENGAPI BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
ENGAPI BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                       RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                       POINTL* pptlOrg, MIX mix);
