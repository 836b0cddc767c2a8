/*
 * Builds the canvas through create(), which stops at the first failing step and reports that step.
 * Each handle is stored as soon as it exists, so the destructor releases what was obtained whether
 * or not creation finished.
 */
#include "core/memory_canvas.h"

#include <cstdint>
#include <cstring>

#include <win/winbase.h>

// Made in the body: create() sets members whose own initialisers would otherwise run after it.
MemoryCanvas::MemoryCanvas(LONG width, LONG height, WORD bits_per_pixel) {
  failure_ = create(width, height, bits_per_pixel);
}

MemoryCanvas::Failure MemoryCanvas::create(LONG width, LONG height, WORD bits_per_pixel) {
  // Only 1-bit and 24-bit canvases of positive size are made; anything else fails with NoBitmap
  // before anything is allocated.
  if (width <= 0 || height <= 0 || (bits_per_pixel != 1 && bits_per_pixel != 24)) return Failure::NoBitmap;
  // 1-bit widths round up to whole 32-pixel words, so width 100 gives 128; the 64-bit sum keeps a
  // width near INT32_MAX from wrapping.
  const int64_t wide_width = bits_per_pixel == 1 ? (int64_t(width) + 31) / 32 * 32 : width;
  if (wide_width > INT32_MAX) return Failure::NoBitmap;
  HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
  if (display == nullptr) return Failure::NoDisplay;
  // The 40-byte header, and on 1-bit canvases two colour entries: white at index 0, black at 1.
  const int colours = bits_per_pixel == 1 ? 2 : 0;
  // GPTR memory is zeroed, so header fields not set below, such as biSizeImage, stay 0.
  header_ = GlobalAlloc(GPTR, sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  if (header_ == nullptr) {
    DeleteDC(display);
    return Failure::NoBitmap;
  }
  auto* info = static_cast<BITMAPINFO*>(static_cast<void*>(header_));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = LONG(wide_width);
  info->bmiHeader.biHeight = -height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = bits_per_pixel;
  info->bmiHeader.biCompression = BI_RGB;
  if (colours == 2) {
    info->bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    (&info->bmiColors[0])[1] = RGBQUAD{0, 0, 0, 0};
  }
  void* bits = nullptr;
  dib_ = CreateDIBSection(display, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib_ == nullptr || bits == nullptr) {
    DeleteDC(display);
    return Failure::NoBitmap;
  }
  // Rows are padded to 4 bytes: a 1-bit width of 128 gives 16 bytes, and a 24-bit width of 10
  // gives (240 + 31) / 32 * 4 = 32.
  stride_ = size_t((wide_width * bits_per_pixel + 31) / 32 * 4);
  height_ = height;
  std::memset(bits, 0, stride_ * size_t(height));
  dc_ = CreateCompatibleDC(display);
  DeleteDC(display);
  if (dc_ == nullptr) return Failure::NoContext;
  previous_bitmap_ = SelectObject(dc_, dib_);
  // Cleared on failure so the destructor never selects an error value back.
  if (previous_bitmap_ == nullptr || previous_bitmap_ == HGDI_ERROR) {
    previous_bitmap_ = nullptr;
    return Failure::NoContext;
  }
  saved_state_ = SaveDC(dc_);
  SetGraphicsMode(dc_, GM_COMPATIBLE);
  SetMapMode(dc_, MM_TEXT);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  SelectClipRgn(dc_, nullptr);
  SetTextAlign(dc_, TA_LEFT);
  // Set only once every step succeeded, so fill() leaves a failed canvas untouched.
  bits_ = bits;
  return Failure::None;
}

void MemoryCanvas::fill(BYTE value) {
  if (bits_ != nullptr) std::memset(bits_, value, stride_ * size_t(height_));
}

void MemoryCanvas::select(HGDIOBJ object) {
  if (object == nullptr || dc_ == nullptr) return;
  HGDIOBJ previous = SelectObject(dc_, object);
  if (previous == HGDI_ERROR) previous = nullptr;
  owned_.push_back(Owned{object, previous});
}

MemoryCanvas::~MemoryCanvas() {
  if (dc_ != nullptr) {
    // Predecessors go back newest first, leaving the context as it was before the first select().
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
      if (it->previous != nullptr) SelectObject(dc_, it->previous);
    if (previous_bitmap_ != nullptr) SelectObject(dc_, previous_bitmap_);
  }
  // Deleted only after being selected out, since GDI refuses to delete an object still selected
  // into a context.
  for (const Owned& o : owned_) DeleteObject(o.object);
  if (dc_ != nullptr) {
    if (saved_state_ != 0) RestoreDC(dc_, saved_state_);
    DeleteDC(dc_);
  }
  if (dib_ != nullptr) DeleteObject(dib_);
  if (header_ != nullptr) GlobalFree(header_);
}
