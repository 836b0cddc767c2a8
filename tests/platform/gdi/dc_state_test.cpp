// Device-context attributes: set and get pairs, SaveDC and RestoreDC of all of them, stock
// objects, pens and regions in SelectObject, the viewport offset and the clip region in drawing.
#include "gdi_fixture.h"

#include <win/winerror.h>

#include <gtest/gtest.h>

namespace {

// One value for each attribute the tests set, save and compare.
struct AttributeSet {
  int graphics, rop2, fill, bk_mode;
  UINT align;
  COLORREF bk, text;
  POINT window, viewport;
};

void apply(HDC dc, const AttributeSet& s) {
  SetGraphicsMode(dc, s.graphics);
  SetROP2(dc, s.rop2);
  SetPolyFillMode(dc, s.fill);
  SetBkMode(dc, s.bk_mode);
  SetTextAlign(dc, s.align);
  SetBkColor(dc, s.bk);
  SetTextColor(dc, s.text);
  SetWindowOrgEx(dc, s.window.x, s.window.y, nullptr);
  SetViewportOrgEx(dc, s.viewport.x, s.viewport.y, nullptr);
}

// The trace label tells which state a failed comparison came from.
void expect_attributes(HDC dc, const AttributeSet& s, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(GetGraphicsMode(dc), s.graphics);
  EXPECT_EQ(GetROP2(dc), s.rop2);
  EXPECT_EQ(GetPolyFillMode(dc), s.fill);
  EXPECT_EQ(GetBkMode(dc), s.bk_mode);
  EXPECT_EQ(GetTextAlign(dc), s.align);
  EXPECT_EQ(GetBkColor(dc), s.bk);
  EXPECT_EQ(GetTextColor(dc), s.text);
  POINT w{}, v{};
  EXPECT_TRUE(GetWindowOrgEx(dc, &w));
  EXPECT_TRUE(GetViewportOrgEx(dc, &v));
  EXPECT_EQ(w.x, s.window.x);
  EXPECT_EQ(w.y, s.window.y);
  EXPECT_EQ(v.x, s.viewport.x);
  EXPECT_EQ(v.y, s.viewport.y);
}

TEST(DcAttributes, DefaultsAndSettersReturnThePreviousValue) {
  TestDib dib(4, 4, 24);
  HDC dc = dib.dc();
  // The expected attributes of a fresh device context, in AttributeSet order.
  const AttributeSet defaults{GM_COMPATIBLE, R2_COPYPEN, ALTERNATE, OPAQUE, TA_LEFT | TA_TOP, RGB(255, 255, 255), 0, {0, 0}, {0, 0}};
  expect_attributes(dc, defaults, "defaults");
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);

  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextAlign(dc, TA_RIGHT | TA_BASELINE | TA_UPDATECP), UINT(TA_LEFT | TA_TOP));
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), 0u);
  // previous is seeded with 9, so reading 0 proves the call wrote it.
  POINT previous{9, 9};
  EXPECT_TRUE(SetWindowOrgEx(dc, 3, 4, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_TRUE(SetViewportOrgEx(dc, -5, 6, &previous));
  EXPECT_EQ(previous.y, 0);
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);

  // Values the platform does not know are refused and change nothing.
  EXPECT_EQ(SetGraphicsMode(dc, 3), 0);
  EXPECT_EQ(SetROP2(dc, 0), 0);
  EXPECT_EQ(SetROP2(dc, 17), 0);
  EXPECT_EQ(SetPolyFillMode(dc, 3), 0);
  EXPECT_EQ(SetBkMode(dc, 0), 0);
  EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), 0);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  // The refused values left every earlier setting in place.
  expect_attributes(dc, {GM_ADVANCED, R2_XORPEN, WINDING, TRANSPARENT, TA_RIGHT | TA_BASELINE | TA_UPDATECP, RGB(1, 2, 3),
                         RGB(4, 5, 6), {3, 4}, {-5, 6}},
                    "after setting");
}

TEST(DcAttributes, SaveAndRestoreBringBackEveryAttributeAndSelection) {
  TestDib dib(4, 4, 24);
  HDC dc = dib.dc();
  const AttributeSet first{GM_ADVANCED, R2_NOT, WINDING, TRANSPARENT, TA_CENTER | TA_BOTTOM, RGB(10, 20, 30), RGB(40, 50, 60), {1, 2}, {3, 4}};
  const AttributeSet second{GM_COMPATIBLE, R2_BLACK, ALTERNATE, OPAQUE, TA_RIGHT, RGB(70, 80, 90), RGB(1, 1, 1), {-1, -2}, {-3, -4}};
  const AttributeSet third{GM_ADVANCED, R2_WHITE, WINDING, OPAQUE, TA_BASELINE, RGB(2, 2, 2), RGB(3, 3, 3), {7, 7}, {8, 8}};
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  LOGFONTW lf{};
  lf.lfHeight = -20;
  HFONT font = CreateFontIndirectW(&lf);
  HRGN region = CreateRectRgn(1, 1, 3, 3);

  apply(dc, first);
  MoveToEx(dc, 5, 6, nullptr);
  // Level 1 holds first, the stock pen and font, no clip, and position (5, 6).
  int level1 = SaveDC(dc);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_font = SelectObject(dc, font);
  EXPECT_EQ(old_pen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(old_font, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
  apply(dc, second);
  MoveToEx(dc, 9, 9, nullptr);
  // Level 2 holds second, the red pen, the font, the region and position (9, 9).
  int level2 = SaveDC(dc);
  EXPECT_EQ(level2, level1 + 1);
  apply(dc, third);
  // A third save is made, so a relative restore has two levels to step back over.
  SaveDC(dc);

  // A selected pen or font is not deleted while a state holds it.
  EXPECT_FALSE(DeleteObject(pen));
  ASSERT_TRUE(RestoreDC(dc, -2));  // back to the state saved second
  expect_attributes(dc, second, "restored to level 2");
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // Device 1 minus viewport -3 plus window -1 gives logical 3.
  EXPECT_EQ(box.left, 1 - (-3) + (-1));  // device (1, 1) in logical units
  POINT cp{};
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 9);

  // Restoring to level 1 also discards the levels above it.
  ASSERT_TRUE(RestoreDC(dc, level1));
  expect_attributes(dc, first, "restored to level 1");
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 5);
  EXPECT_EQ(cp.y, 6);
  // Restoring level 1 popped it, so no saved state is left.
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  // Now that no state holds the pen, it can be deleted.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(region));
}

TEST(DcAttributes, ViewportOffsetAndClipRegionApplyToFills) {
  TestDib dib(8, 8, 8, grey_table(8));
  HDC dc = dib.dc();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT all{0, 0, 8, 8};
  FillRect(dc, &all, white);
  // Logical (0, 0) is device (3, 2) - (1, 1) = (2, 1).
  SetViewportOrgEx(dc, 3, 2, nullptr);
  SetWindowOrgEx(dc, 1, 1, nullptr);
  HRGN clip = CreateRectRgn(0, 0, 4, 8);  // device pixels, not moved by the origins
  SelectClipRgn(dc, clip);
  DeleteObject(clip);  // the device context keeps its own copy
  // The logical rectangle (0,0)-(4,3) lands on device (2,1)-(6,4), and the clip cuts it at x = 4.
  RECT r{0, 0, 4, 3};
  ASSERT_TRUE(FillRect(dc, &r, black));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(dib.pixel(x, y), inside ? 0u : 255u) << x << "," << y;
    }
  // No clip region: the whole rectangle.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  // With no clip, device columns 2 to 5 are filled: (5,3) turns black and (6,3) stays white.
  ASSERT_TRUE(FillRect(dc, &r, black));
  EXPECT_EQ(dib.pixel(5, 3), 0u);
  EXPECT_EQ(dib.pixel(6, 3), 255u);
  // The hollow brush paints nothing.
  RECT again{0, 0, 8, 8};
  ASSERT_TRUE(FillRect(dc, &again, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  EXPECT_EQ(dib.pixel(7, 7), 255u);
}

// BitBlt takes each context's origins for its own coordinates and the target's clip region.
TEST(DcAttributes, BitBltHonoursOriginsOnBothSidesAndTheTargetClip) {
  // A negative height makes each DIB top-down, so row 0 is the top row.
  TestDib source(4, -4, 8, grey_table(8)), target(8, -8, 8, grey_table(8));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.set_pixel(x, y, uint32_t(10 * (y * 4 + x) + 5));
  SetViewportOrgEx(source.dc(), -1, -1, nullptr);  // logical (1, 1) is device (0, 0)
  SetViewportOrgEx(target.dc(), 2, 0, nullptr);    // logical (0, 0) is device (2, 0)
  HRGN clip = CreateRectRgn(0, 1, 8, 8);            // the top row is cut off
  SelectClipRgn(target.dc(), clip);
  DeleteObject(clip);
  // Target logical (0,0) is device (2,0) and source logical (1,1) is device (0,0). The clip then
  // drops row 0.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 3, 3, source.dc(), 1, 1, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool copied = x >= 2 && x < 5 && y >= 1 && y < 3;
      // Target (3,1) takes source (1,1): 10 × 5 + 5 = 55.
      uint32_t expected = copied ? uint32_t(10 * (y * 4 + (x - 2)) + 5) : 0u;
      EXPECT_EQ(target.pixel(x, y), expected) << x << "," << y;
    }
}

TEST(DcAttributes, StockObjectsPensAndRegionsDescribeThemselves) {
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(GetStockObject(WHITE_PEN), sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));
  EXPECT_EQ(lp.lopnColor, RGB(255, 255, 255));
  ASSERT_EQ(GetObjectW(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(GetStockObject(NULL_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_NULL));
  ASSERT_EQ(GetObjectW(GetStockObject(BLACK_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, 0u);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetStockObject(9), nullptr);
  // Deleting a stock object reports success, but the object survives, as the next line shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));

  // A negative width is stored as its absolute value.
  HPEN pen = CreatePen(PS_SOLID, -4, RGB(1, 2, 3));
  ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 4);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HPEN wide_dash = CreatePen(PS_DASH, 3, 0);  // dashes are one pixel wide: a wider one is solid
  ASSERT_EQ(GetObjectW(wide_dash, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));
  EXPECT_TRUE(DeleteObject(wide_dash));
  EXPECT_EQ(CreatePen(9, 1, 0), nullptr);
  EXPECT_TRUE(DeleteObject(pen));

  // Swapped corners are put in order, giving (1,2)-(5,6).
  HRGN swapped = CreateRectRgn(5, 6, 1, 2);
  RECT box{};
  EXPECT_EQ(GetRgnBox(swapped, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 6);
  RECT flat{3, 3, 3, 9};
  // A zero-width rectangle makes an empty region.
  HRGN empty = CreateRectRgnIndirect(&flat);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  TestDib dib(4, 4, 24);
  // A region selected through SelectObject becomes the clip region; the result is its kind.
  EXPECT_EQ(reinterpret_cast<intptr_t>(SelectObject(dib.dc(), empty)), NULLREGION);
  EXPECT_EQ(GetClipBox(dib.dc(), &box), NULLREGION);
  EXPECT_TRUE(DeleteObject(swapped));
  EXPECT_TRUE(DeleteObject(empty));
}

TEST(DcAttributes, BadHandlesFailCleanly) {
  HDC bogus = reinterpret_cast<HDC>(uintptr_t(0x1234560));
  // The error code is cleared first, so the value checked next comes from SetBkMode.
  SetLastError(0);
  EXPECT_EQ(SetBkMode(bogus, OPAQUE), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // Each function fails with its own error value.
  EXPECT_EQ(SetTextColor(bogus, 0), CLR_INVALID);
  EXPECT_EQ(GetTextAlign(bogus), UINT(GDI_ERROR));
  EXPECT_FALSE(SetViewportOrgEx(bogus, 0, 0, nullptr));
  EXPECT_EQ(SelectClipRgn(bogus, nullptr), ERROR);
  EXPECT_FALSE(MoveToEx(bogus, 0, 0, nullptr));
  EXPECT_FALSE(BeginPath(bogus));
  EXPECT_EQ(GetObjectW(bogus, 4, nullptr), 0);
  EXPECT_EQ(GetObjectType(bogus), 0u);
  TestDib dib(2, 2, 24);
  // An unknown region handle is refused, even on a valid device context.
  EXPECT_EQ(SelectClipRgn(dib.dc(), reinterpret_cast<HRGN>(uintptr_t(0x1234560))), ERROR);
  EXPECT_EQ(SelectObject(dib.dc(), bogus), nullptr);
  EXPECT_FALSE(DeleteObject(bogus));
}

}  // namespace
