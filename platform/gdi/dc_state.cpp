// The drawing attributes of a device context, stock objects, pens and rectangle regions.
//
// Decisions where the platform leaves room:
// - Only MM_TEXT is supported: SetMapMode refuses every other mode and leaves the mode alone.
// - Clip regions are rectangles in device pixels; the viewport and window origins do not move
//   them, as on the platform.
// - The stock fonts are outline fonts of the configured "Arial": SYSTEM_FONT and its relatives a
//   bold 16-pixel cell, DEFAULT_GUI_FONT an 11-pixel character height (8 points on the display).
#include "platform/gdi/draw_target.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/engine/objects.h"

namespace gdi {

namespace {

// Saturates a 64-bit coordinate into the LONG range instead of letting it wrap: with x at the LONG
// maximum and a window origin of -10, the device x stays at the maximum rather than turning
// negative.
LONG clamp_long(int64_t v) {
  return LONG(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Marks the object as stock and enters it in the handle table. A failed allocation passes through
// as a null handle. The callers below build these objects inside function-local statics, so each
// is created once.
HGDIOBJ make_stock(std::unique_ptr<Object> o) {
  if (!o) return nullptr;
  o->stock = true;
  return HGDIOBJ(add(std::move(o)));
}

HGDIOBJ stock_brush_of(COLORREF colour, bool hollow) {
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Brush));
  if (o) o->brush.colour = colour, o->brush.hollow = hollow;
  return make_stock(std::move(o));
}

HGDIOBJ stock_pen_of(UINT style, COLORREF colour) {
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Pen));
  if (o) o->pen.style = style, o->pen.colour = colour;
  return make_stock(std::move(o));
}

// The height follows the LOGFONT sign rule: positive 16 is the cell height and negative -11 the
// character height. The face name is copied with its terminator, and "Courier New" needs 12 of the
// face array's characters.
HGDIOBJ stock_font_of(LONG height, LONG weight, bool fixed) {
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Font));
  if (o) {
    LOGFONTW& lf = o->font.log;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    const char16_t* face = fixed ? u"Courier New" : u"Arial";
    std::memcpy(lf.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(char16_t));
  }
  return make_stock(std::move(o));
}

// Under the table lock, stores the value and returns the old one. A handle that is not a DC
// returns the failure value, and find_dc has already set ERROR_INVALID_HANDLE. Callers must check
// the value before calling, since it is stored unchecked.
template <class T>
T swap_attribute(HDC hdc, T Attributes::*field, T value, T failure) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return failure;
  T previous = o->dc.state.attributes.*field;
  o->dc.state.attributes.*field = value;
  return previous;
}

template <class T>
T read_attribute(HDC hdc, T Attributes::*field, T failure) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  return o ? o->dc.state.attributes.*field : failure;
}

// The previous point is optional. With a null pointer the origin is still set and TRUE is
// returned.
BOOL swap_point(HDC hdc, POINT Attributes::*field, int x, int y, LPPOINT previous) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  if (previous) *previous = o->dc.state.attributes.*field;
  o->dc.state.attributes.*field = POINT{x, y};
  return TRUE;
}

// A valid DC with a null output pointer gives ERROR_INVALID_PARAMETER. A bad handle keeps the
// ERROR_INVALID_HANDLE that find_dc set, so the two failures can be told apart.
BOOL read_point(HDC hdc, POINT Attributes::*field, LPPOINT out) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o || !out) {
    if (o) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = o->dc.state.attributes.*field;
  return TRUE;
}

}  // namespace

// Built on the first call and then shared: a solid black pen of width 0, which the Pen rules treat
// as a cosmetic one-pixel line.
HGDIOBJ stock_pen() {
  static HGDIOBJ h = stock_pen_of(PS_SOLID, 0);
  return h;
}

// The bold 16-pixel Arial cell shared by SYSTEM_FONT, DEVICE_DEFAULT_FONT and ANSI_VAR_FONT.
HGDIOBJ stock_font() {
  static HGDIOBJ h = stock_font_of(16, FW_BOLD, false);
  return h;
}

// Unlike a bare find, sets ERROR_INVALID_HANDLE on a miss, so the API calls above can simply
// return their failure value.
Object* find_dc(HDC hdc) {
  Object* o = find(hdc, Kind::Dc);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

// Fails with ERROR_INVALID_HANDLE both for a bad handle and for a DC with no bitmap selected, such
// as a display context whose bitmap device_context cleared. Drawing calls therefore see the two
// cases alike.
bool find_target(HDC hdc, Target& out) {
  Object* dc = find(hdc, Kind::Dc);
  Object* bitmap = dc ? find(dc->dc.state.bitmap, Kind::Bitmap) : nullptr;
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  out.dc = dc;
  out.bitmap = &bitmap->bitmap;
  return true;
}

// Logical to device: subtract the window origin, add the viewport origin. With window_org (10,0),
// viewport_org (100,0) and x 15, the device x is 105.
POINT to_device(const Attributes& a, int64_t x, int64_t y) {
  return POINT{clamp_long(x - a.window_org.x + a.viewport_org.x), clamp_long(y - a.window_org.y + a.viewport_org.y)};
}

// Gives 28.4 fixed point, 16 units a pixel. The coordinate is clamped to ±(LONG max / 16) =
// ±134217727 before scaling, so the product always fits in a FIX. For example, 3 becomes 48.
POINTFIX to_device_fix(const Attributes& a, int64_t x, int64_t y) {
  static constexpr int64_t limit = std::numeric_limits<LONG>::max() / 16;
  auto fix = [](int64_t v) { return FIX(std::clamp<int64_t>(v, -limit, limit) * 16); };
  return POINTFIX{fix(x - a.window_org.x + a.viewport_org.x), fix(y - a.window_org.y + a.viewport_org.y)};
}

bool is_empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty overlap is always returned as all zeros, so callers see one form of the empty
// rectangle.
RECTL intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return is_empty(r) ? RECTL{0, 0, 0, 0} : r;
}

// Starts from the bitmap's bounds, then narrows by the clip (device pixels) and the optional extra
// rectangle. A 100 x 50 bitmap clipped to (20,10,200,40) gives (20,10,100,40).
RECTL drawable(const Target& t, const RECTL* also) {
  SIZEL size = t.size();
  RECTL r{0, 0, size.cx, size.cy};
  auto cut = [&r](LONG left, LONG top, LONG right, LONG bottom) {
    r.left = std::max(r.left, left), r.top = std::max(r.top, top);
    r.right = std::min(r.right, right), r.bottom = std::min(r.bottom, bottom);
  };
  const Attributes& a = t.attributes();
  if (a.clipped) cut(a.clip.left, a.clip.top, a.clip.right, a.clip.bottom);
  if (also) cut(also->left, also->top, also->right, also->bottom);
  if (is_empty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}

// Allocation failure inside the engine is caught here rather than thrown to the drawing call.
EngineClip::EngineClip(const RECTL& r) {
  try {
    if (engine::ClipImpl* c = engine::create_clip(DC_RECT, {r})) clip_ = &c->co;
  } catch (const std::bad_alloc&) {
    clip_ = nullptr;
  }
}

EngineClip::~EngineClip() {
  if (clip_) engine::delete_clip(clip_);
}

// Only the region's box is copied into the attributes, so the attributes never point back at the
// region object. A null region removes clipping and reports SIMPLEREGION, since the whole bitmap
// is drawable.
int select_clip(Attributes& a, const Region* region) {
  if (!region) {
    a.clipped = false;
    return SIMPLEREGION;
  }
  a.clipped = true;
  a.clip = region->box;
  const RECT& b = region->box;
  return b.left >= b.right || b.top >= b.bottom ? NULLREGION : SIMPLEREGION;
}

}  // namespace gdi

using namespace gdi;

// The mode is checked before the handle, so an invalid mode gives ERROR_INVALID_PARAMETER even on
// a bad handle. Both failures return 0.
int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
  if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return swap_attribute(hdc, &Attributes::graphics_mode, iMode, 0);
}

int WINAPI GetGraphicsMode(HDC hdc) { return read_attribute(hdc, &Attributes::graphics_mode, 0); }

// Modes between MM_TEXT and MM_ANISOTROPIC other than MM_TEXT get ERROR_NOT_SUPPORTED, and values
// outside that range get ERROR_INVALID_PARAMETER. As this setter stores only MM_TEXT, the value it
// returns on success is MM_TEXT.
int WINAPI SetMapMode(HDC hdc, int iMode) {
  if (iMode != MM_TEXT) {
    SetLastError(iMode >= MM_TEXT && iMode <= MM_ANISOTROPIC ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return swap_attribute(hdc, &Attributes::map_mode, iMode, 0);
}

int WINAPI GetMapMode(HDC hdc) { return read_attribute(hdc, &Attributes::map_mode, 0); }

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return swap_point(hdc, &Attributes::window_org, x, y, lppt);
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt) { return read_point(hdc, &Attributes::window_org, lppt); }

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return swap_point(hdc, &Attributes::viewport_org, x, y, lppt);
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt) { return read_point(hdc, &Attributes::viewport_org, lppt); }

// Bits outside TA_MASK are dropped before storing, so GetTextAlign returns only the masked flags.
UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  return swap_attribute(hdc, &Attributes::text_align, UINT(align & TA_MASK), UINT(GDI_ERROR));
}

UINT WINAPI GetTextAlign(HDC hdc) { return read_attribute(hdc, &Attributes::text_align, UINT(GDI_ERROR)); }

int WINAPI SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return swap_attribute(hdc, &Attributes::bk_mode, mode, 0);
}

int WINAPI GetBkMode(HDC hdc) { return read_attribute(hdc, &Attributes::bk_mode, 0); }

// The top byte is cleared: 0x01000005 is stored and later reported as 0x00000005.
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return swap_attribute(hdc, &Attributes::bk_colour, COLORREF(color & 0x00FFFFFF), COLORREF(CLR_INVALID));
}

COLORREF WINAPI GetBkColor(HDC hdc) { return read_attribute(hdc, &Attributes::bk_colour, COLORREF(CLR_INVALID)); }

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return swap_attribute(hdc, &Attributes::text_colour, COLORREF(color & 0x00FFFFFF), COLORREF(CLR_INVALID));
}

COLORREF WINAPI GetTextColor(HDC hdc) { return read_attribute(hdc, &Attributes::text_colour, COLORREF(CLR_INVALID)); }

// Accepts only the sixteen binary raster operations, R2_BLACK through R2_WHITE.
int WINAPI SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return swap_attribute(hdc, &Attributes::rop2, rop2, 0);
}

int WINAPI GetROP2(HDC hdc) { return read_attribute(hdc, &Attributes::rop2, 0); }

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return swap_attribute(hdc, &Attributes::poly_fill_mode, mode, 0);
}

int WINAPI GetPolyFillMode(HDC hdc) { return read_attribute(hdc, &Attributes::poly_fill_mode, 0); }

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) { return read_point(hdc, &Attributes::position, lppt); }

// The table lock is held while a stock object is first created, so its insertion is serialised.
// Later requests return the same handle. Names not listed fail with ERROR_INVALID_PARAMETER.
HGDIOBJ WINAPI GetStockObject(int i) {
  std::lock_guard lock(table_mutex());
  switch (i) {
    case WHITE_BRUSH: return stock_brush();
    case LTGRAY_BRUSH: { static HGDIOBJ h = stock_brush_of(RGB(192, 192, 192), false); return h; }
    case GRAY_BRUSH: { static HGDIOBJ h = stock_brush_of(RGB(128, 128, 128), false); return h; }
    case DKGRAY_BRUSH: { static HGDIOBJ h = stock_brush_of(RGB(64, 64, 64), false); return h; }
    case BLACK_BRUSH: { static HGDIOBJ h = stock_brush_of(0, false); return h; }
    case NULL_BRUSH: { static HGDIOBJ h = stock_brush_of(0, true); return h; }
    case WHITE_PEN: { static HGDIOBJ h = stock_pen_of(PS_SOLID, RGB(255, 255, 255)); return h; }
    case BLACK_PEN: return stock_pen();
    case NULL_PEN: { static HGDIOBJ h = stock_pen_of(PS_NULL, 0); return h; }
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case ANSI_VAR_FONT: return stock_font();
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: { static HGDIOBJ h = stock_font_of(16, FW_NORMAL, true); return h; }
    case DEFAULT_GUI_FONT: { static HGDIOBJ h = stock_font_of(-11, FW_NORMAL, false); return h; }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Returns the stored handle as is. OBJ_BITMAP is null for a display or printer context, whose
// stock bitmap device_context released.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return nullptr;
  const DcState& s = o->dc.state;
  switch (type) {
    case OBJ_PEN: return s.pen;
    case OBJ_BRUSH: return s.brush;
    case OBJ_FONT: return s.font;
    case OBJ_BITMAP: return s.bitmap;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Kinds are probed in order. Every DC, whether memory, display or printer, reports OBJ_MEMDC.
DWORD WINAPI GetObjectType(HGDIOBJ h) {
  std::lock_guard lock(table_mutex());
  static const std::pair<Kind, DWORD> kinds[] = {{Kind::Dc, OBJ_MEMDC}, {Kind::Bitmap, OBJ_BITMAP},
                                                 {Kind::Brush, OBJ_BRUSH}, {Kind::Pen, OBJ_PEN},
                                                 {Kind::Font, OBJ_FONT}, {Kind::Region, OBJ_REGION}};
  for (auto [kind, type] : kinds)
    if (find(h, kind)) return type;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// Solid, dashed and null pens. The dash styles are one pixel wide: a wider dashed pen is a solid
// one, as on the platform. A negative width counts as its magnitude.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  UINT style = UINT(iStyle) & PS_STYLE_MASK;
  // std::abs(INT32_MIN) does not fit in an int, so that width is mapped to INT32_MAX.
  LONG width = cWidth == INT32_MIN ? INT32_MAX : std::abs(cWidth);
  // Any bits above the style mask, such as end-cap, join or type flags, make the call fail.
  if (style > PS_INSIDEFRAME || (UINT(iStyle) & ~PS_STYLE_MASK) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // PS_DASH at width 3 becomes PS_SOLID, while at width 1 or 0 it stays dashed.
  if (style >= PS_DASH && style <= PS_DASHDOTDOT && width > 1) style = PS_SOLID;
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Pen));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->pen.style = style;
  o->pen.width = width;
  o->pen.colour = color & 0x00FFFFFF;
  // The lock covers only the table insertion, since the allocation above touches no shared state.
  std::lock_guard lock(table_mutex());
  HPEN h = static_cast<HPEN>(add(std::move(o)));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// The corners are put in order, so either pair of opposite corners names the same region.
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Region));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // (10,20,0,5) becomes (0,5,10,20).
  o->region.box = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // A zero-width or zero-height box is normalised to all zeros, which GetRgnBox depends on when it
  // tests only left against right.
  if (o->region.box.left == o->region.box.right || o->region.box.top == o->region.box.bottom)
    o->region.box = RECT{0, 0, 0, 0};
  std::lock_guard lock(table_mutex());
  HRGN h = static_cast<HRGN>(add(std::move(o)));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  std::lock_guard lock(table_mutex());
  Object* r = find(hrgn, Kind::Region);
  if (!r || !lprc) {
    SetLastError(r ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return ERROR;
  }
  *lprc = r->region.box;
  // Since CreateRectRgn turns every empty box into zeros, comparing left with right is enough to
  // detect the null region.
  return lprc->left == lprc->right ? NULLREGION : SIMPLEREGION;
}

// The region is copied: deleting or changing it later leaves the clip alone.
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return ERROR;
  Object* r = nullptr;
  // A null region clears the clip. A non-null handle that is not a region fails and leaves the
  // current clip unchanged.
  if (hrgn && !(r = find(hrgn, Kind::Region))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  return select_clip(o->dc.state.attributes, r ? &r->region : nullptr);
}

// The drawable part of the bitmap in logical units.
int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  std::lock_guard lock(table_mutex());
  Target t;
  if (!find_target(hdc, t)) return ERROR;
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // Converts back to logical units, the inverse of to_device. A drawable (0,0,100,50) with
  // window_org (10,0) and viewport_org (100,0) gives dx -90, so the result is (-90,0,10,50).
  RECTL r = drawable(t);
  const Attributes& a = t.attributes();
  LONG dx = a.window_org.x - a.viewport_org.x, dy = a.window_org.y - a.viewport_org.y;
  *lprect = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  return is_empty(r) ? NULLREGION : SIMPLEREGION;
}
