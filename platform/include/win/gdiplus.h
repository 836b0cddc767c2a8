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

}  // namespace DllExports

}  // namespace Gdiplus
