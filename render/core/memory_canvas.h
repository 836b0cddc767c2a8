// The drawing surface the stamps and the 1-bit bitmap watermark draw on through the graphics
// layer: a top-down DIB section (its header built in zeroed global memory, its bits cleared to
// 0) selected into a memory device context made compatible with the display, with the context's
// state saved and set for plain pixel drawing: compatible graphics mode, MM_TEXT, origins at
// (0, 0), no clipping, TA_LEFT. Everything is released with the canvas, in the order the layer
// needs: the objects selected through select() go back first, then the DIB section's
// predecessor, the saved state, the memory context, the objects, the DIB section and its header.
#pragma once

#include <win/wingdi.h>

#include <vector>

class MemoryCanvas {
 public:
  // The step that failed when a canvas could not be made.
  enum class Failure { None, NoDisplay, NoBitmap, NoContext };

  // A canvas of `width` by `height` pixels of 1 bit (white at index 0, black at index 1; the
  // width rounded up to whole 32-pixel words, so that its rows are the engine's 1-bit rows of
  // that width) or 24 bits (red, green, blue stored blue first). failure() tells whether any
  // step failed.
  MemoryCanvas(LONG width, LONG height, WORD bits_per_pixel);
  ~MemoryCanvas();
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  bool ok() const { return failure_ == Failure::None; }
  Failure failure() const { return failure_; }
  HDC dc() const { return dc_; }
  // The DIB's bits: rows of stride() bytes, top row first.
  BYTE* bits() const { return static_cast<BYTE*>(bits_); }
  size_t stride() const { return stride_; }
  void fill(BYTE value);

  // Selects an object the canvas then owns: it is deselected and deleted on release. A null
  // object (a creation the layer refused) is skipped and the layer goes on with what is selected.
  void select(HGDIOBJ object);

 private:
  Failure create(LONG width, LONG height, WORD bits_per_pixel);

  Failure failure_ = Failure::None;
  HDC dc_ = nullptr;
  HGLOBAL header_ = nullptr;
  HBITMAP dib_ = nullptr;
  void* bits_ = nullptr;
  size_t stride_ = 0;
  LONG height_ = 0;
  HGDIOBJ previous_bitmap_ = nullptr;
  int saved_state_ = 0;
  struct Owned {
    HGDIOBJ object;
    HGDIOBJ previous;
  };
  std::vector<Owned> owned_;
};
