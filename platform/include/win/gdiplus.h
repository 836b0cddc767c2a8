// The image library: start-up and shut-down. A client starts the library with GdiplusStartup
// and receives a token; every start-up is ended by GdiplusShutdown with its own token. The
// library counts the start-ups that have not been ended and is in service while that count is
// above zero.
//
// The records and the start-up call live in the namespace Gdiplus, as clients expect them; the
// calls themselves have C linkage.
#pragma once

#include <win/windef.h>

#define GDIPAPI WINAPI
#define GDIPLUSAPI WINBASEAPI

namespace Gdiplus {

typedef float REAL;
typedef uint32_t UINT32;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
  ProfileNotFound = 21,
};

enum DebugEventLevel {
  DebugEventLevelFatal = 0,
  DebugEventLevelWarning = 1,
};

typedef VOID(WINAPI* DebugEventProc)(DebugEventLevel level, CHAR* message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef VOID(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

// Version 1 of the start-up request; the defaults are what a client usually wants.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;

  GdiplusStartupInput() = default;
  GdiplusStartupInput(DebugEventProc debug, BOOL suppress_background, BOOL suppress_codecs)
      : DebugEventCallback(debug),
        SuppressBackgroundThread(suppress_background),
        SuppressExternalCodecs(suppress_codecs) {}
};

// Filled when the client suppresses the background thread: the client then calls the hook
// from its own message loop and the unhook before shutting down.
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

// Ok with a new non-zero token in *token. InvalidParameter for a null token or input, or for a
// suppressed background thread without an output record; UnsupportedGdiplusVersion for a
// version other than 1; OutOfMemory when the start-up cannot be recorded (nothing is started
// then and *token is not written).
GDIPLUSAPI Status GDIPAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                            GdiplusStartupOutput* output);
// Ends the start-up of `token`. A token that is not a live start-up (0, unknown, or ended
// already) is ignored.
GDIPLUSAPI VOID GDIPAPI GdiplusShutdown(ULONG_PTR token);


// ---------------------------------------------------------------------------------------------
// Bitmaps: pictures decoded from files or laid over caller memory, their pixel formats,
// palettes and pixel locks.
//
// Every call below answers GdiplusNotInitialized while no start-up is live, except
// GdipDisposeImage, which always releases the image so that nothing outlives the library.

typedef Status GpStatus;
typedef DWORD ARGB;
typedef INT PixelFormat;

// A pixel format packs its index (bits 0-7), its bits per pixel (bits 8-15) and its kind flags.
#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
#define PixelFormatDontCare 0
#define PixelFormat1bppIndexed (1 | (1 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat4bppIndexed (2 | (4 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat16bppGrayScale (4 | (16 << 8) | PixelFormatExtended)
#define PixelFormat16bppRGB555 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppRGB565 (6 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppARGB1555 (7 | (16 << 8) | PixelFormatAlpha | PixelFormatGDI)
// Bytes blue, green, red.
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
// Bytes blue, green, red and one unused byte.
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
// Bytes blue, green, red, alpha (an ARGB value stored little-endian), not premultiplied.
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
#define PixelFormat32bppPARGB (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)
#define PixelFormat48bppRGB (12 | (48 << 8) | PixelFormatExtended)
#define PixelFormat64bppARGB (13 | (64 << 8) | PixelFormatAlpha | PixelFormatCanonical | PixelFormatExtended)
#define PixelFormat64bppPARGB (14 | (64 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatExtended)
#define PixelFormatMax 15

inline UINT GetPixelFormatSize(PixelFormat format) { return (format >> 8) & 0xff; }
inline BOOL IsIndexedPixelFormat(PixelFormat format) { return (format & PixelFormatIndexed) != 0; }
inline BOOL IsAlphaPixelFormat(PixelFormat format) { return (format & PixelFormatAlpha) != 0; }

enum PaletteFlags {
  PaletteFlagsHasAlpha = 0x0001,
  PaletteFlagsGrayScale = 0x0002,
  PaletteFlagsHalftone = 0x0004,
};

// A palette of Count entries; the record is allocated with room for all of them.
struct ColorPalette {
  UINT Flags;
  UINT Count;
  ARGB Entries[1];
};

enum ImageLockMode {
  ImageLockModeRead = 0x0001,
  ImageLockModeWrite = 0x0002,
  ImageLockModeUserInputBuf = 0x0004,
};

struct Rect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
};
typedef Rect GpRect;

// The pixels of a lock: Height rows of Width pixels, row k at Scan0 + k * Stride.
struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  ::Gdiplus::PixelFormat PixelFormat;
  VOID* Scan0;
  UINT_PTR Reserved;
};

// Opaque image objects; a bitmap is an image.
class GpImage {
 protected:
  GpImage() = default;
};
class GpBitmap : public GpImage {
 protected:
  GpBitmap() = default;
};

// ---------------------------------------------------------------------------------------------
// Graphics: drawing onto a bitmap. A graphics object draws on the bitmap it was made for; it
// must be deleted before that bitmap is disposed (calls on a graphics whose bitmap is gone
// answer InvalidParameter). The setting enumerations hold any INT, so that a value a caller
// passes from outside the list reaches the check that refuses it.

enum Unit : INT {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6,
};
typedef Unit GpUnit;

enum QualityMode : INT {
  QualityModeInvalid = -1,
  QualityModeDefault = 0,
  QualityModeLow = 1,
  QualityModeHigh = 2,
};

// How a picture is sampled when drawn at another size. This library has two filters: nearest
// neighbour, and bilinear for every other mode (the default).
enum InterpolationMode : INT {
  InterpolationModeInvalid = QualityModeInvalid,
  InterpolationModeDefault = QualityModeDefault,
  InterpolationModeLowQuality = QualityModeLow,
  InterpolationModeHighQuality = QualityModeHigh,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};

// Source-over blends a picture over the target by its alpha (the default); source-copy
// replaces the target's pixels, alpha included.
enum CompositingMode : INT {
  CompositingModeSourceOver = 0,
  CompositingModeSourceCopy = 1,
};

// Asked before a drawing starts; TRUE abandons it.
typedef BOOL(CALLBACK* ImageAbort)(VOID* data);
typedef ImageAbort DrawImageAbort;

class GpGraphics {
 protected:
  GpGraphics() = default;
};
class GpImageAttributes {
 protected:
  GpImageAttributes() = default;
};

namespace DllExports {

// Decodes a Windows bitmap, PNG or JPEG file. Ok with a new bitmap in *bitmap; FileNotFound when
// the file does not exist, Win32Error when it cannot be opened or read, UnknownImageFormat when
// the bytes are no picture this library decodes (or a kind of one it does not decode),
// GenericError when a picture is damaged (truncated, inconsistent, bad compressed data),
// OutOfMemory when the pixels do not fit in memory. *bitmap is null on every failure.
GDIPLUSAPI GpStatus GDIPAPI GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
// A bitmap of width x height pixels. With scan0 it is a view of the caller's memory (rows
// `stride` bytes apart, negative for bottom-up memory), which must outlive the bitmap; without,
// the library allocates zeroed pixels and chooses the stride (stride must then be 0).
// Indexed formats get a grey-ramp palette until the caller sets one.
GDIPLUSAPI GpStatus GDIPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride,
                                                      PixelFormat format, BYTE* scan0,
                                                      GpBitmap** bitmap);
GDIPLUSAPI GpStatus GDIPAPI GdipDisposeImage(GpImage* image);

GDIPLUSAPI GpStatus GDIPAPI GdipGetImageWidth(GpImage* image, UINT* width);
GDIPLUSAPI GpStatus GDIPAPI GdipGetImageHeight(GpImage* image, UINT* height);
// Dots per inch as stored in the file; 0 when the file states none.
GDIPLUSAPI GpStatus GDIPAPI GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution);
GDIPLUSAPI GpStatus GDIPAPI GdipGetImageVerticalResolution(GpImage* image, REAL* resolution);
GDIPLUSAPI GpStatus GDIPAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);

// Palette size in bytes (the ColorPalette record with all its entries); 0 for images without
// a palette.
GDIPLUSAPI GpStatus GDIPAPI GdipGetImagePaletteSize(GpImage* image, INT* size);
GDIPLUSAPI GpStatus GDIPAPI GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size);
GDIPLUSAPI GpStatus GDIPAPI GdipSetImagePalette(GpImage* image, const ColorPalette* palette);

// Locks `rect` (null: the whole image) and hands out its pixels converted to `format`; with
// ImageLockModeWrite the pixels are converted back into the image's own format on unlocking.
// With ImageLockModeUserInputBuf the pixels live in the caller's buffer (Scan0 and Stride given
// in *locked): filled from the picture when the lock reads, left as the caller filled them for
// a lock that only writes. One lock at a time per bitmap (WrongState otherwise).
GDIPLUSAPI GpStatus GDIPAPI GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags,
                                               PixelFormat format, BitmapData* locked);
GDIPLUSAPI GpStatus GDIPAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* locked);

// A new bitmap holding the pixels of the rectangle converted to `format` (PixelFormatDontCare:
// the source's own format), with the source's resolution and, for indexed copies of indexed
// sources, its palette.
GDIPLUSAPI GpStatus GDIPAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height,
                                                 PixelFormat format, GpBitmap* source,
                                                 GpBitmap** copy);

// A graphics object for drawing on `image`, with source-over compositing and bilinear
// interpolation. Every bitmap format the library stores can be drawn on; indexed bitmaps take
// the nearest entry of their palette for each drawn pixel.
GDIPLUSAPI GpStatus GDIPAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
// Releases the graphics object; like GdipDisposeImage it works outside a start-up.
GDIPLUSAPI GpStatus GDIPAPI GdipDeleteGraphics(GpGraphics* graphics);
// Sets every pixel of the bitmap to `colour`, replacing what was there (alpha is dropped by
// formats without it).
GDIPLUSAPI GpStatus GDIPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB colour);
GDIPLUSAPI GpStatus GDIPAPI GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
GDIPLUSAPI GpStatus GDIPAPI GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
GDIPLUSAPI GpStatus GDIPAPI GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
GDIPLUSAPI GpStatus GDIPAPI GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);

// Draws the source rectangle (srcx, srcy, srcwidth, srcheight) of `image`, in pixels, scaled
// into the destination rectangle (dstx, dsty, dstwidth, dstheight) of the graphics' bitmap.
//
// Sampling: destination pixel (x, y) takes the source at the point
//   (srcx + (x - dstx + 0.5) * srcwidth / dstwidth, srcy + (y - dsty + 0.5) * srcheight / dstheight),
// where source pixel (i, j) has its centre at (i + 0.5, j + 0.5). Bilinear filtering weighs the
// four pixels around that point (on premultiplied colour, so the colour of transparent pixels
// never shows); nearest neighbour takes the pixel under it. Neighbours just outside the source
// rectangle are read from the picture where it has them, so a picture drawn in adjoining pieces
// cut in the same proportion gives the same pixels as one drawing of the whole; beyond the
// picture's own edges its edge pixels repeat. A drawing at the same
// size is therefore an exact copy, at twice the size each pixel spreads over its neighbours by
// 3/4 and 1/4, and at half the size every target pixel is the mean of a 2 x 2 block.
//
// The result is composited over the target by the graphics' compositing mode; the part of the
// destination outside the bitmap is not drawn. An empty source or destination draws nothing.
// InvalidParameter for a negative size, a source rectangle outside the picture, image
// attributes (this library makes none) or the graphics' own bitmap as the source; OutOfMemory
// when the work memory cannot be had; NotImplemented
// for a source unit other than UnitPixel; Aborted when `callback` answers TRUE; WrongState
// while the picture or the target is locked.
GDIPLUSAPI GpStatus GDIPAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx,
                                                   INT dsty, INT dstwidth, INT dstheight, INT srcx,
                                                   INT srcy, INT srcwidth, INT srcheight,
                                                   GpUnit srcUnit,
                                                   const GpImageAttributes* imageAttributes,
                                                   DrawImageAbort callback, VOID* callbackData);

}  // namespace DllExports

}  // namespace Gdiplus
