// CBmpMan: the manager's preview renderer. It holds the canvas, the rendered preview pixels and
// their header.
#pragma once

#include "file_guard.h"

#include <win/wingdi.h>

class CBmpMan {
 public:
  CBmpMan() = default;
  virtual ~CBmpMan() = default;
  CBmpMan(const CBmpMan&) = delete;
  CBmpMan& operator=(const CBmpMan&) = delete;

  // Frees the preview pixels, the image and canvas bitmaps and both contexts.
  void Release();
  // Releases the preview, then makes the canvas and copy contexts for a preview of the size.
  LONG Start(LONG width, LONG height, WORD colour);
  // Draws the file, or the built-in picture without one, fitted into the canvas, and keeps
  // the drawn part as the preview pixels. A store file is drawn with `links` refused.
  LONG RenderPreview(LPCWSTR path, zorbel::FileLinks links);
  // kivGetPreviewData on this preview.
  LONG GetData(BITMAPINFOHEADER* header, BYTE* pixels, DWORD* count) const;

 private:
  WORD colour_ = 1;
  LONG preview_width_ = 0;
  LONG preview_height_ = 0;
  LONG image_width_ = 0;
  LONG image_height_ = 0;
  HDC canvas_dc_ = nullptr;
  HDC copy_dc_ = nullptr;
  HBITMAP canvas_bitmap_ = nullptr;
  HBITMAP image_bitmap_ = nullptr;
  HGDIOBJ canvas_previous_ = nullptr;
  HGDIOBJ copy_previous_ = nullptr;
  HGLOBAL preview_pixels_ = nullptr;
  BITMAPINFOHEADER preview_header_ = {};  // describes the preview pixels
};
