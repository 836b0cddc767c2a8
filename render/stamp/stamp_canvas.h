// The drawing surface of the text stamps: a 1-bit top-down DIB section (white at index 0, black
// at index 1, bits cleared to 0) selected into a memory device context made compatible with the
// display, with the context's state saved and set for plain pixel drawing: compatible graphics
// mode, MM_TEXT, origins at (0, 0), no clipping, TA_LEFT. Everything is released with the
// canvas, in the order the layer needs: the objects selected through Select go back first,
// then the saved state, the memory context, the DIB section and its header.
#pragma once

#include <win/wingdi.h>

#include <vector>

class StampCanvas {
 public:
  // A canvas of `width` (rounded up to a multiple of 32 pixels) by `height`. ok() is false
  // when any step fails.
  StampCanvas(LONG width, LONG height);
  ~StampCanvas();
  StampCanvas(const StampCanvas&) = delete;
  StampCanvas& operator=(const StampCanvas&) = delete;

  bool ok() const { return bits_ != nullptr; }
  HDC dc() const { return dc_; }
  // The DIB's bits: rows of RowBytes(), top row first.
  BYTE* bits() const { return static_cast<BYTE*>(bits_); }
  size_t RowBytes() const { return rowBytes_; }
  void Fill(BYTE value);

  // Selects an object the canvas then owns: it is deselected and deleted on release. A null
  // object (a creation the layer refused) is skipped and GDI goes on with what is selected.
  void Select(HGDIOBJ object);

 private:
  HDC dc_ = nullptr;
  HGLOBAL header_ = nullptr;
  HBITMAP dib_ = nullptr;
  void* bits_ = nullptr;
  size_t rowBytes_ = 0;
  LONG height_ = 0;
  HGDIOBJ previousBitmap_ = nullptr;
  int savedState_ = 0;
  struct Owned {
    HGDIOBJ object;
    HGDIOBJ previous;
  };
  std::vector<Owned> owned_;
};
