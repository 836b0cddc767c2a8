// The preview renderer: the current bitmap, or the built-in picture, fitted into an off-screen
// canvas; the drawn part copied out as 24-bit rows, grey on request, for the caller to fetch.
#include "bitmap_drawing.h"
#include "error_codes.h"
#include "preview_renderer.h"

#include <win/winbase.h>

#include <cstring>

using namespace zorbel;

namespace {

// Given as both resolution fields of the canvas's draw area in RenderPreview.
constexpr LONG kPreviewResolution = 600;

// Every pixel becomes its luminance in all three bytes; the bytes that pad a row stay.
void make_grey(BYTE* rows, LONG width, LONG height) {
  const int64_t stride = stride24(width);
  for (LONG y = 0; y < height; ++y) {
    BYTE* p = rows + y * stride;
    for (LONG x = 0; x < width; ++x, p += 3) {
      // Bytes run blue, green, red. The weights sum to 1000 and the 499 rounds to nearest, so
      // white gives (255000+499)/1000 = 255 and pure red gives (76245+499)/1000 = 76, which always
      // fits a BYTE.
      unsigned grey = (299u * p[2] + 587u * p[1] + 114u * p[0] + 499u) / 1000u;
      p[0] = p[1] = p[2] = BYTE(grey);
    }
  }
}

}  // namespace

// Each saved object is selected back into its context before that context's bitmap is deleted, and
// each context is deleted last. Every handle is nulled, so a second call does nothing.
void CBmpMan::Release() {
  if (preview_pixels_) GlobalFree(preview_pixels_);
  preview_pixels_ = nullptr;
  if (copy_dc_ && copy_previous_) SelectObject(copy_dc_, copy_previous_);
  copy_previous_ = nullptr;
  if (image_bitmap_) DeleteObject(image_bitmap_);
  image_bitmap_ = nullptr;
  if (copy_dc_) DeleteDC(copy_dc_);
  copy_dc_ = nullptr;
  if (canvas_dc_ && canvas_previous_) SelectObject(canvas_dc_, canvas_previous_);
  canvas_previous_ = nullptr;
  if (canvas_bitmap_) DeleteObject(canvas_bitmap_);
  canvas_bitmap_ = nullptr;
  if (canvas_dc_) DeleteDC(canvas_dc_);
  canvas_dc_ = nullptr;
}

LONG CBmpMan::Start(LONG width, LONG height, WORD colour) {
  // Anything left from an earlier Start is freed first.
  Release();
  preview_width_ = width;
  preview_height_ = height;
  colour_ = colour;
  LONG result = kOk;
  if (!(canvas_dc_ = CreateCompatibleDC(nullptr)))
    result = kNoCanvasContext;
  else if (CreateBmpSection(canvas_dc_, width, height, &canvas_bitmap_, nullptr) != kOk)
    result = kNoBitmapSection;
  else if (canvas_previous_ = SelectObject(canvas_dc_, canvas_bitmap_), !(copy_dc_ = CreateCompatibleDC(nullptr)))
    result = kNoCopyContext;
  // A failure at any step frees what was made, so a non-null copy_dc_ means Start succeeded.
  // RenderPreview checks exactly that.
  if (result != kOk) Release();
  return result;
}

LONG CBmpMan::RenderPreview(LPCWSTR path, FileLinks links) {
  if (!copy_dc_) return kPreviewNotStarted;
  // The last rendering's bitmap is unselected and deleted, while the pixel block is kept so it can
  // be resized below.
  if (image_bitmap_) {
    if (copy_previous_) SelectObject(copy_dc_, copy_previous_);
    copy_previous_ = nullptr;
    DeleteObject(image_bitmap_);
    image_bitmap_ = nullptr;
  }
  DrawArea area{canvas_dc_, 0, 0, preview_width_, preview_height_, 0, 0,
                kPreviewResolution, kPreviewResolution, 0, 0};
  // Only a negative result stops here. The drawn size is then read back from the area and may be
  // smaller than the canvas.
  if (LONG result = path ? DrawBmpFile(&area, path, links) : DrawBmpResource(&area, kPreviewImage); result < 0)
    return result;
  const LONG width = area.drawn_width, height = area.drawn_height;
  BYTE* bits = nullptr;
  if (LONG result = CreateBmpSection(copy_dc_, width, height, &image_bitmap_, reinterpret_cast<void**>(&bits)))
    return result;
  copy_previous_ = SelectObject(copy_dc_, image_bitmap_);
  if (!BitBlt(copy_dc_, 0, 0, width, height, canvas_dc_, 0, 0, SRCCOPY)) return kPreviewCopyFailed;

  const SIZE_T count = SIZE_T(stride24(width) * height);
  // An earlier block is resized rather than a new one made, and both paths zero the memory.
  HGLOBAL block = preview_pixels_ ? GlobalReAlloc(preview_pixels_, count, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                  : GlobalAlloc(GHND, count);
  if (!block) {
    set_pending_message(kMesMemory);
    return kNoPreviewMemory;
  }
  // The block is held before locking, so the lock failure below can free it.
  preview_pixels_ = block;
  BYTE* pixels = static_cast<BYTE*>(GlobalLock(block));
  if (!pixels) {
    // The block no longer matches the last rendering: none is kept rather than a mismatch.
    GlobalFree(block);
    preview_pixels_ = nullptr;
    set_pending_message(kMesMemory);
    return kPixelMemoryNotLocked;
  }
  // Size and header change only after the block is locked, so GetData's size keeps matching the
  // block.
  image_width_ = width;
  image_height_ = height;
  preview_header_ = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, DWORD(count), 0, 0, 0, 0};
  std::memcpy(pixels, bits, count);
  // A colour_ of 0 turns the copy grey, while the section keeps its colours.
  if (colour_ == 0) make_grey(pixels, width, height);
  GlobalUnlock(block);
  return kOk;
}

LONG CBmpMan::GetData(BITMAPINFOHEADER* header, BYTE* buffer, DWORD* count) const {
  if (!preview_pixels_) return kNoPreviewRendered;
  // This is the same stride-times-height size that RenderPreview allocated.
  const DWORD size = DWORD(stride24(image_width_) * image_height_);
  // With a buffer, count must hold at least the size and receives the exact size. Without one,
  // count only receives the size, so a caller can ask first and then fetch.
  if (buffer) {
    if (!count || *count < size) return kPreviewCountTooSmall;
    const BYTE* pixels = static_cast<const BYTE*>(GlobalLock(preview_pixels_));
    if (!pixels) return kPixelMemoryNotLocked;
    *count = size;
    std::memcpy(buffer, pixels, size);
    GlobalUnlock(preview_pixels_);
  } else {
    if (!count) return kNoPreviewBufferOrCount;
    *count = size;
  }
  if (header) *header = preview_header_;
  return kOk;
}
