/*
 * The constructor builds the canvas step by step and returns at the first failure, leaving the
 * remaining members null. ok() is true only when all steps succeed. The destructor releases
 * whatever was acquired, so a partly built canvas is also cleaned up.
 */
#include "stamp/stamp_canvas.h"

#include <cstring>

#include <win/winbase.h>

StampCanvas::StampCanvas(LONG width, LONG height) {
  if (width <= 0 || height <= 0) return;
  // Rows are whole 32-bit words, so a width of 33 becomes 64 and RowBytes() becomes 8; the check
  // below catches a rounding that wrapped past LONG.
  const LONG paddedWidth = LONG((int64_t(width) + 31) / 32 * 32);
  if (paddedWidth <= 0) return;
  HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
  if (display == nullptr) return;
  // 40-byte header and two colour entries: white at index 0, black at index 1.
  header_ = GlobalAlloc(GPTR, sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  if (header_ == nullptr) {
    DeleteDC(display);
    return;
  }
  auto* info = static_cast<BITMAPINFO*>(static_cast<void*>(header_));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = paddedWidth;
  // A negative height makes the DIB top-down.
  info->bmiHeader.biHeight = -height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 1;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  (&info->bmiColors[0])[1] = RGBQUAD{0, 0, 0, 0};
  void* bits = nullptr;
  dib_ = CreateDIBSection(display, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib_ == nullptr || bits == nullptr) {
    DeleteDC(display);
    return;
  }
  rowBytes_ = size_t(paddedWidth) / 8;
  height_ = height;
  // 0 bits select index 0, which is white.
  std::memset(bits, 0, rowBytes_ * size_t(height));
  dc_ = CreateCompatibleDC(display);
  DeleteDC(display);
  if (dc_ == nullptr) return;
  previousBitmap_ = SelectObject(dc_, dib_);
  if (previousBitmap_ == nullptr || previousBitmap_ == HGDI_ERROR) {
    previousBitmap_ = nullptr;
    return;
  }
  savedState_ = SaveDC(dc_);
  SetGraphicsMode(dc_, GM_COMPATIBLE);
  SetMapMode(dc_, MM_TEXT);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  SelectClipRgn(dc_, nullptr);
  SetTextAlign(dc_, TA_LEFT);
  // Set last, so ok() is true only after every step above succeeded.
  bits_ = bits;
}

void StampCanvas::Fill(BYTE value) {
  if (bits_ != nullptr) std::memset(bits_, value, rowBytes_ * size_t(height_));
}

void StampCanvas::Select(HGDIOBJ object) {
  if (object == nullptr || dc_ == nullptr) return;
  HGDIOBJ previous = SelectObject(dc_, object);
  if (previous == HGDI_ERROR) previous = nullptr;
  owned_.push_back(Owned{object, previous});
}

StampCanvas::~StampCanvas() {
  if (dc_ != nullptr) {
    // Undoing the selections in reverse leaves the DC holding its original objects before the
    // owned ones are deleted.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
      if (it->previous != nullptr) SelectObject(dc_, it->previous);
    if (previousBitmap_ != nullptr) SelectObject(dc_, previousBitmap_);
  }
  for (const Owned& o : owned_) DeleteObject(o.object);
  if (dc_ != nullptr) {
    if (savedState_ != 0) RestoreDC(dc_, savedState_);
    DeleteDC(dc_);
  }
  if (dib_ != nullptr) DeleteObject(dib_);
  if (header_ != nullptr) GlobalFree(header_);
}
