// The object table, device contexts and their selections.
#include "platform/gdi/objects.h"

#include "platform/engine/surface.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <new>
#include <unordered_map>

namespace gdi {
namespace {

// The table lives as long as this library: when the raster module that loaded the layer is
// unloaded, the objects still in it (the stock objects, whatever a caller never deleted) go with it.
// Its bitmaps give their engine surfaces back as they go, so the engine's registry of surfaces
// must outlive it: statics go in the reverse order of their making, and asking the registry for
// its count makes it first.
std::unordered_map<uintptr_t, std::unique_ptr<Object>>& table() {
  [[maybe_unused]] static const size_t engine_registry_first = engine::live_surface_count();
  static std::unordered_map<uintptr_t, std::unique_ptr<Object>> t;
  return t;
}

// Handles step by 16 from a base no pointer-sized small integer collides with.
uintptr_t next_handle = 0x6D00010;

constexpr Caps display_caps{1920, 1080, 96, 96};

void use(HGDIOBJ handle, HDC dc) {
  auto it = table().find(reinterpret_cast<uintptr_t>(handle));
  if (it == table().end()) return;
  Object* o = it->second.get();
  ++o->uses;
  if (o->kind == Kind::Bitmap && !o->stock) o->bitmap.owner = dc;
}

void unuse(HGDIOBJ handle) {
  auto it = table().find(reinterpret_cast<uintptr_t>(handle));
  if (it == table().end()) return;
  Object* o = it->second.get();
  if (--o->uses == 0 && o->kind == Kind::Bitmap) o->bitmap.owner = nullptr;
}

void use_state(const DcState& s, HDC dc) {
  for (HGDIOBJ h : {s.bitmap, s.brush, s.pen, s.font}) use(h, dc);
}

void unuse_state(const DcState& s) {
  for (HGDIOBJ h : {s.bitmap, s.brush, s.pen, s.font}) unuse(h);
}

}  // namespace

std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}

Object* find(const void* handle, Kind kind) {
  auto it = table().find(reinterpret_cast<uintptr_t>(handle));
  if (it == table().end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

void* add(std::unique_ptr<Object> object) {
  try {
    uintptr_t h = next_handle;
    table().emplace(h, std::move(object));
    next_handle += 16;
    return reinterpret_cast<void*>(h);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void remove(const void* handle) { table().erase(reinterpret_cast<uintptr_t>(handle)); }

HGDIOBJ stock_bitmap() {
  static HGDIOBJ h = [] {
    auto o = make_bitmap(1, 1, 1, false, {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}});
    if (!o) return HGDIOBJ(nullptr);
    o->stock = true;
    return HGDIOBJ(add(std::move(o)));
  }();
  return h;
}

HGDIOBJ stock_brush() {
  static HGDIOBJ h = [] {
    auto o = std::make_unique<Object>(Kind::Brush);
    o->stock = true;
    o->brush.colour = RGB(255, 255, 255);
    return HGDIOBJ(add(std::move(o)));
  }();
  return h;
}

}  // namespace gdi

using namespace gdi;

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  if (fault_injected("CreateCompatibleDC")) return nullptr;
  std::lock_guard lock(table_mutex());
  Caps caps = display_caps;
  if (hdc) {
    Object* from = find(hdc, Kind::Dc);
    if (!from) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    caps = from->dc.caps;
  }
  HGDIOBJ bitmap = stock_bitmap(), brush = stock_brush(), pen = stock_pen(), font = stock_font();
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Dc));
  if (!o || !bitmap || !brush || !pen || !font) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->dc.caps = caps;
  o->dc.state.bitmap = bitmap, o->dc.state.brush = brush;
  o->dc.state.pen = pen, o->dc.state.font = font;
  HDC dc = static_cast<HDC>(add(std::move(o)));
  if (!dc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  use_state(find(dc, Kind::Dc)->dc.state, dc);
  return dc;
}

BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  unuse_state(o->dc.state);
  for (const DcState& s : o->dc.saved) unuse_state(s);
  // A printer's job ends (aborted when still open) after the context has left the table.
  std::shared_ptr<PrintSession> printer = std::move(o->dc.printer);
  remove(hdc);
  return TRUE;
}

int WINAPI SaveDC(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  try {
    o->dc.saved.push_back(o->dc.state);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  use_state(o->dc.state, hdc);
  return int(o->dc.saved.size());
}

// A positive level names the state SaveDC numbered so; a negative one counts back from the
// latest (-1 is the latest). The named state becomes current and it and every later one leave
// the stack.
BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Dc& dc = o->dc;
  int64_t depth = int64_t(dc.saved.size());
  int64_t level = nSavedDC > 0 ? nSavedDC : depth + 1 + int64_t(nSavedDC);
  if (nSavedDC == 0 || level < 1 || level > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HGDIOBJ surface = dc.state.bitmap;
  unuse_state(dc.state);
  dc.state = dc.saved[size_t(level - 1)];  // its references pass to the current state
  if (dc.kind != DcKind::Memory) {
    // The context's own surface stays whatever the saved state held.
    use(surface, hdc);
    unuse(dc.state.bitmap);
    dc.state.bitmap = surface;
  }
  for (size_t i = size_t(level); i < dc.saved.size(); ++i) unuse_state(dc.saved[i]);
  dc.saved.resize(size_t(level - 1));
  return TRUE;
}

// Bitmaps belong to one device context at a time; selecting one held by another fails and
// leaves the selection as it was. A region is not held: it is copied in as the clip region and
// the result is its complexity, as the platform does.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  if (Object* b = find(h, Kind::Bitmap)) {
    if (o->dc.kind != DcKind::Memory || (b->bitmap.owner && b->bitmap.owner != hdc)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    slot = &o->dc.state.bitmap;
  } else if (find(h, Kind::Brush)) {
    slot = &o->dc.state.brush;
  } else if (find(h, Kind::Pen)) {
    slot = &o->dc.state.pen;
  } else if (find(h, Kind::Font)) {
    slot = &o->dc.state.font;
  } else if (Object* r = find(h, Kind::Region)) {
    return reinterpret_cast<HGDIOBJ>(intptr_t(select_clip(o->dc.state.attributes, &r->region)));
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = *slot;
  use(h, hdc);
  unuse(previous);
  *slot = h;
  return previous;
}

// An object still selected into a device context (or kept in a saved state) is not deleted:
// drawing would otherwise reach freed memory. Stock objects stay; deleting them succeeds.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  std::lock_guard lock(table_mutex());
  Object* o = find(ho, Kind::Bitmap);
  for (Kind k : {Kind::Brush, Kind::Pen, Kind::Font, Kind::Region})
    if (!o) o = find(ho, k);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  if (o->uses > 0) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  remove(ho);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Caps& c = o->dc.caps;
  switch (index) {
    case HORZRES: return c.width;
    case VERTRES: return c.height;
    case LOGPIXELSX: return c.dpi_x;
    case LOGPIXELSY: return c.dpi_y;
    case HORZSIZE: return MulDiv(c.width, 254, c.dpi_x * 10);  // millimetres
    case VERTSIZE: return MulDiv(c.height, 254, c.dpi_y * 10);
    // The whole paper is printable: the page is the paper, without offsets.
    case PHYSICALWIDTH: return o->dc.kind == DcKind::Printer ? c.width : 0;
    case PHYSICALHEIGHT: return o->dc.kind == DcKind::Printer ? c.height : 0;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    default: return 0;
  }
}
