// Bitmap drawing: bitmap files and the built-in photographs, fitted or at physical size, moved
// to the target through stretched device-independent transfers, in tiles of at most
// 1024 x 1024 source pixels when the bitmap is larger.
#include "bitmap_drawing.h"

#include "error_codes.h"
#include "file_guard.h"
#include "module.h"

#include <win/winbase.h>
#include <win/winuser.h>

#include <cmath>
#include <cstring>

using namespace zorbel;

namespace {

constexpr LONG kMaxSide = 8200;
constexpr LONG kTileSide = 1024;
constexpr DWORD kFileHeaderSize = 14;
// The largest information header the format knows (the fifth version) and a full table; a
// 40-byte header with bit-field masks and a table fits as well.
constexpr DWORD kMaxInfoHeader = 124;
constexpr DWORD kMaxColours = 256;

// Colour-table entries behind the header: the colours-used count when there is one, else the
// full table of an indexed bitmap, else none.
DWORD colour_count(const BITMAPINFOHEADER& h) {
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? DWORD(1) << h.biBitCount : 0;
}

// The bytes of pixel data the transfer will read: whole rows for plain and bit-field bitmaps,
// the stated image size for compressed ones. Computed wide: width and height are at most 8200
// here but the bit count is any 16-bit value.
uint64_t announced_pixel_bytes(const BITMAPINFOHEADER& h) {
  if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)
    return (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4 * uint64_t(h.biHeight);
  return h.biSizeImage;
}

bool transfer_failed(int rows) { return rows == 0 || rows == int(GDI_ERROR); }

class GlobalGuard {
 public:
  explicit GlobalGuard(HGLOBAL h) : h_(h) {}
  ~GlobalGuard() {
    if (locked_) GlobalUnlock(h_);
    if (h_) GlobalFree(h_);
  }
  GlobalGuard(const GlobalGuard&) = delete;
  GlobalGuard& operator=(const GlobalGuard&) = delete;
  HGLOBAL get() const { return h_; }
  BYTE* lock() {
    locked_ = static_cast<BYTE*>(GlobalLock(h_));
    return locked_;
  }

 private:
  HGLOBAL h_;
  BYTE* locked_ = nullptr;
};

DWORD le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// The header and colour table of a bitmap file, read into `info`; 0 or a code.
LONG read_info(HANDLE file, BYTE* info) {
  if (!read_exact(file, info, sizeof(BITMAPINFOHEADER))) return kReadBmpInfoHeader;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount == 0) return kInvalidInfoHeader;
  if (h.biWidth > kMaxSide || h.biHeight > kMaxSide) return kBitmapTooLarge;
  // The transfer finds the table behind the header's own size: a larger header is read whole
  // so that the table follows it in the buffer as it does in the file. A header larger than
  // any the format knows, or more colours than the buffer holds, cannot be given to it.
  DWORD header_size = h.biSize > sizeof h ? h.biSize : DWORD(sizeof h);
  if (header_size > kMaxInfoHeader || colour_count(h) > kMaxColours) return kInvalidInfoHeader;
  if (header_size > sizeof h &&
      !read_exact(file, info + sizeof h, header_size - DWORD(sizeof h)))
    return kReadBmpInfoHeader;
  // Bit-field rows take their masks from the three values behind a 40-byte header (a longer one
  // holds them itself); the transfer finds them there, and any colour table after them.
  DWORD table_at = header_size;
  if (h.biCompression == BI_BITFIELDS && header_size == sizeof h) {
    if (!read_exact(file, info + table_at, 12)) return kReadColourTable;
    table_at += 12;
  }
  if (DWORD colours = colour_count(h); colours && !read_exact(file, info + table_at, 4 * colours))
    return kReadColourTable;
  return kOk;
}

LONG draw_file(DrawArea* area, HANDLE file) {
  BYTE file_header[kFileHeaderSize];
  if (!read_exact(file, file_header, sizeof file_header)) return kReadBmpFileHeader;
  if (file_header[0] != 0x42 || file_header[1] != 0x4D) return kNotABitmap;
  alignas(BITMAPINFO) BYTE info[kMaxInfoHeader + 4 * kMaxColours] = {};
  if (LONG result = read_info(file, info)) return result;
  const auto* header = reinterpret_cast<const BITMAPINFO*>(info);

  DWORD offset = le32(file_header + 10);
  DWORD size = le32(file_header + 2) - offset;
  // Pixel data shorter than the rows the header announces would let the transfer read past
  // it; pixel data longer than the file cannot be read in full. Both are read failures, known
  // before any memory is taken.
  DWORD file_size = GetFileSize(file, nullptr);
  if (size < announced_pixel_bytes(header->bmiHeader) || file_size == INVALID_FILE_SIZE ||
      offset > file_size || size > file_size - offset)
    return kReadPixelData;

  GlobalGuard block(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!block.get()) {
    set_pending_message(kMesMemory);
    return kNoPixelMemory;
  }
  BYTE* pixels = block.lock();
  if (!pixels) {
    set_pending_message(kMesMemory);
    return kPixelMemoryNotLocked;
  }
  if (SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return kSeekPixelData;
  if (!read_exact(file, pixels, size)) return kReadPixelData;
  return DrawDib(area, header, pixels);
}

}  // namespace

// Only a plain file is read: a pipe or a device would keep the caller waiting or give bytes
// without end.
LONG DrawBmpFile(DrawArea* area, LPCWSTR path, FileLinks links) {
  FileGuard file(OpenPlainFile(path, links));
  LONG result = file.get() == INVALID_HANDLE_VALUE ? kOpenBmpForDrawing : draw_file(area, file.get());
  if (result == kBitmapTooLarge)
    set_pending_message(kMesBitmapTooLarge);
  else if (result < 0 && result != kNoPixelMemory && result != kPixelMemoryNotLocked)
    set_pending_message(kMesBitmapFile);
  return result;
}

LONG DrawBmpResource(DrawArea* area, WORD number) {
  HMODULE module = module_instance();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), RT_BITMAP);
  if (!found) return kResourceNotFound;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return kResourceNotLoaded;
  const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
  if (!data) return kResourceNotLocked;
  const auto* header = reinterpret_cast<const BITMAPINFO*>(data);
  const BYTE* pixels = data + header->bmiHeader.biSize + 4 * colour_count(header->bmiHeader);
  return DrawDib(area, header, pixels);
}

LONG DrawDib(DrawArea* area, const BITMAPINFO* header, const void* pixels) {
  if (!area || !area->dc || !header) return kNoDrawTarget;
  LONG W = area->width, H = area->height;
  if (H == 0) {
    W = GetDeviceCaps(area->dc, HORZRES);
    H = GetDeviceCaps(area->dc, VERTRES);
  }
  const BITMAPINFOHEADER& bh = header->bmiHeader;
  LONG sw = bh.biWidth, sh = bh.biHeight;
  const double rx = area->resolution_x, ry = area->resolution_y;
  const LONG px = bh.biXPelsPerMeter, py = bh.biYPelsPerMeter;
  LONG w, h;
  if (px != 0 && py != 0 && area->size_mode == 1) {
    // The physical size; what does not fit is cut off, not scaled.
    w = truncate_long(rx * sw * 100 / (px * 2.54));
    h = truncate_long(std::fabs(ry * sh * 100 / (py * 2.54)));
    if (w > W) sw = LONG(int64_t(W) * sw / w), w = W;
    if (h > H) sh = LONG(int64_t(H) * sh / h), h = H;
  } else {
    // Fill the rectangle in one direction and keep the bitmap's proportions on paper.
    double a = double(W) * ry / sw, b = double(H) * rx / sh;
    if (b > a) {
      w = W;
      h = truncate_long(sh * a / rx);
    } else {
      w = truncate_long(sw * b / ry);
      h = H;
    }
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  SetStretchBltMode(area->dc, HALFTONE);
  LONG x = 0, y = 0;
  if (area->centre == 1) {
    x = LONG((int64_t(W) - w) / 2);
    y = LONG((int64_t(H) - h) / 2);
  }
  x += area->x;
  y += area->y;
  LONG result = StretchBmpTiles(area->dc, sw, sh, x, y, w, h, header, pixels);
  if (result == kOk) {
    area->drawn_width = w;
    area->drawn_height = h;
  }
  return result;
}

LONG StretchBmpTiles(HDC dc, LONG sw, LONG sh, LONG x, LONG y, LONG w, LONG h,
                     const BITMAPINFO* header, const void* pixels) {
  const LONG ht = header->bmiHeader.biHeight;
  const LONG columns = (sw + kTileSide - 1) / kTileSide, rows = (sh + kTileSide - 1) / kTileSide;
  // A bitmap without rows or columns (a top-down one among them) gives no tile grid.
  if (columns < 1 || rows < 1) return kTransferFailed;
  if (columns == 1 && rows == 1) {
    int done = StretchDIBits(dc, x, y, w, h, 0, sh <= 0 ? 0 : ht - sh, sw, sh, pixels, header,
                             DIB_RGB_COLORS, SRCCOPY);
    return transfer_failed(done) ? kTransferFailed : kOk;
  }
  HDC tile_dc = CreateCompatibleDC(nullptr);
  if (!tile_dc) return kNoTileContext;
  HBITMAP tile = nullptr;
  if (CreateBmpSection(tile_dc, (sw + columns - 1) / columns, (sh + rows - 1) / rows, &tile,
                       nullptr) != kOk) {
    DeleteDC(tile_dc);
    return kNoBitmapSection;
  }
  HGDIOBJ previous = SelectObject(tile_dc, tile);
  SetStretchBltMode(tile_dc, HALFTONE);
  LONG result = kOk;
  for (LONG i = 0; i < rows && result == kOk; ++i) {
    const LONG r0 = i * sh / rows, r1 = (i + 1) * sh / rows;
    const LONG t0 = LONG(int64_t(i) * h / rows), t1 = LONG(int64_t(i + 1) * h / rows);
    for (LONG j = 0; j < columns && result == kOk; ++j) {
      const LONG c0 = j * sw / columns, c1 = (j + 1) * sw / columns;
      const LONG u0 = LONG(int64_t(j) * w / columns), u1 = LONG(int64_t(j + 1) * w / columns);
      // A target narrower than the tile grid leaves some tiles without a pixel to cover.
      if (u1 == u0 || t1 == t0) continue;
      if (transfer_failed(StretchDIBits(tile_dc, 0, 0, c1 - c0, r1 - r0, c0, sh <= 0 ? r0 : ht - r1,
                                        c1 - c0, r1 - r0, pixels, header, DIB_RGB_COLORS, SRCCOPY)))
        result = kTileCopyFailed;
      else if (!StretchBlt(dc, x + u0, y + t0, u1 - u0, t1 - t0, tile_dc, 0, 0, c1 - c0, r1 - r0,
                           SRCCOPY))
        result = kTileTransferFailed;
    }
  }
  SelectObject(tile_dc, previous);
  DeleteObject(tile);
  DeleteDC(tile_dc);
  return result;
}

LONG CreateBmpSection(HDC dc, LONG width, LONG height, HBITMAP* bitmap, void** pixels) {
  if (!bitmap) return kOk;
  // The header and one zero colour entry, as a bitmap information block.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biSizeImage = DWORD(int64_t(height) * stride24(width));
  void* bits = nullptr;
  *bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!*bitmap) return kNoBitmapSection;
  if (pixels) *pixels = bits;
  return kOk;
}
