// The drawing target: a device context and a rectangle on it.
#pragma once

#include <win/windef.h>

struct DrawArea {
  HDC dc;
  LONG x;
  LONG y;
  LONG width;
  LONG height;  // 0: the whole device surface
  LONG drawn_width;
  LONG drawn_height;
  LONG resolution_x;  // device pixels per inch
  LONG resolution_y;
  WORD size_mode;    // 1: physical size when the bitmap states its resolution; else fit
  WORD centre;       // 1: centre in the rectangle; else place at the origin
};
