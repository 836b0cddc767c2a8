// CBmpMan: the manager's preview renderer. It holds the canvas, the rendered preview pixels and
// their header; the rendering itself belongs to the preview.
#pragma once

#include <win/windef.h>

class CBmpMan {
 public:
  CBmpMan() = default;
  virtual ~CBmpMan() = default;
  CBmpMan(const CBmpMan&) = delete;
  CBmpMan& operator=(const CBmpMan&) = delete;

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
  BYTE preview_header_[40] = {};  // the 40-byte bitmap information header of the pixels
};
