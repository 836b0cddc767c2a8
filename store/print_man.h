// The page printers: CPrintMan draws nothing on its page; CSrcMan, the colour-patch chart's
// printer, derives from it.
#pragma once

#include "draw_area.h"
#include "platform_heap.h"

class CPrintMan : public zorbel::HeapObject {
 public:
  CPrintMan() = default;
  virtual ~CPrintMan() = default;
  // Draws the page into the area; 0 on success.
  virtual LONG DrawPage(DrawArea area);
};

class CSrcMan : public CPrintMan {};
