// The graphics layer's object table. Handles are numbers never reused in a process, so a stale
// or invented handle finds nothing instead of another object.
#pragma once

#include <win/winbase.h>
#include <win/windef.h>
#include <win/winddi.h>
#include <win/winerror.h>
#include <win/wingdi.h>

#include "platform/gdi/dc_state.h"
#include "platform/testing/faults.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gdi {

enum class Kind { Dc, Bitmap, Brush, Pen, Font, Region };

// True when a test armed a failure of `function`: the last error is then set as for memory that
// ran out, and the call fails as it would.
inline bool fault_injected(const char* function) {
  if (!platform::testing::fault_armed(function)) return false;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

// The engine's bitmap is deleted with the object.
struct Bitmap {
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();
  HBITMAP surface = nullptr;  // the engine's bitmap over `bits`
  SURFOBJ* so = nullptr;      // locked for the bitmap's life
  std::unique_ptr<uint8_t[]> bits;
  int bpp = 0;
  std::vector<RGBQUAD> colours;  // indexed formats only, 2^bpp entries (unused ones black)
  HDC owner = nullptr;           // the device context that holds it, current or saved
};

struct Brush {
  COLORREF colour = 0;
  bool hollow = false;  // BS_NULL: paints nothing
};

// What SaveDC keeps and RestoreDC brings back.
struct DcState {
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ font = nullptr;
  Attributes attributes;
  PathState path;
  int stretch_mode = BLACKONWHITE;
  POINT brush_origin{0, 0};
};

struct Caps {
  int width = 0, height = 0;  // pixels
  int dpi_x = 0, dpi_y = 0;
};

// Memory contexts draw into the bitmap selected into them. Display and printer contexts draw
// into a surface of their own (none for the display; the open page for a printer), which no
// selection and no RestoreDC changes.
enum class DcKind { Memory, Display, Printer };

class PrintSession;  // printer.h

struct Dc {
  DcState state;
  std::vector<DcState> saved;
  Caps caps;
  DcKind kind = DcKind::Memory;
  std::shared_ptr<PrintSession> printer;  // printer contexts: the printer and its job
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  Kind kind;
  bool stock = false;  // never deleted
  int uses = 0;        // references from device-context states, current and saved
  Bitmap bitmap;
  Brush brush;
  Dc dc;
  Pen pen;
  Font font;
  Region region;
};

// One lock guards the table and every object in it; the layer's calls are short.
std::mutex& table_mutex();
// The object behind a handle, if it is of the kind asked for. Call with the lock held.
Object* find(const void* handle, Kind kind);
// Enters an object; returns its new handle, or null when memory runs out.
void* add(std::unique_ptr<Object> object);
void remove(const void* handle);

// The engine format of a bitmap's or a device-independent bitmap's rows: 1, 4, 8, 24 or 32 bits
// per pixel; 0 for any other count. 16-bit rows hold 5-5-5 colours, which no engine format of
// the layer's bitmaps takes: a 16-bit source is widened to 32 bits first.
ULONG bitmap_format(int bpp);

// A bitmap object with zeroed bits (colours: the table for indexed formats). Null on failure.
std::unique_ptr<Object> make_bitmap(LONG width, LONG height, int bpp, bool top_down,
                                    const std::vector<RGBQUAD>& colours);

// The default objects a new memory device context holds.
HGDIOBJ stock_bitmap();
HGDIOBJ stock_brush();
HGDIOBJ stock_pen();   // BLACK_PEN
HGDIOBJ stock_font();  // SYSTEM_FONT

// The target pixel value nearest to a colour: BGR for 24 and 32 bits, the nearest entry of the
// colour table (first on a tie) for indexed bitmaps.
ULONG colour_to_pixel(const Bitmap& target, COLORREF colour);

}  // namespace gdi
