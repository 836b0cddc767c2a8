// The page printers: CPrintMan draws nothing on its page; CSrcMan, the colour-patch chart's
// printer, derives from it.
#pragma once

#include "draw_area.h"
#include "heap_object.h"

class CPrintMan : public zorbel::HeapObject {
 public:
  CPrintMan() = default;
  virtual ~CPrintMan() = default;
  // Draws the page into the area; 0 on success.
  virtual LONG DrawPage(DrawArea area);
};

// Draws the colour-patch chart: 0 when drawn, 1 when the label font or a patch brush cannot
// be made.
class CSrcMan : public CPrintMan {
 public:
  LONG DrawPage(DrawArea area) override;
};
