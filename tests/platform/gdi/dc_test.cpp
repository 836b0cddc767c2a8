// Device contexts: selections, saved states, object lifetimes, capabilities and MulDiv.
#include "gdi_fixture.h"

#include <win/winerror.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

HBITMAP make_bitmap(int bpp = 24) {
  BitmapInfo256 info = dib_info(2, 2, bpp, bpp <= 8 ? grey_table(bpp) : std::vector<RGBQUAD>{});
  void* bits = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
}

TEST(DeviceContext, SelectObjectReturnsThePreviousObjectOfItsKind) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP a = make_bitmap(), b = make_bitmap();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ASSERT_TRUE(dc && a && b && red);

  HGDIOBJ default_bitmap = SelectObject(dc, a);
  ASSERT_NE(default_bitmap, nullptr);
  EXPECT_NE(default_bitmap, a);
  HGDIOBJ default_brush = SelectObject(dc, red);
  ASSERT_NE(default_brush, nullptr);
  EXPECT_EQ(SelectObject(dc, b), a);  // a brush selection does not disturb the bitmap
  EXPECT_EQ(SelectObject(dc, default_brush), red);
  EXPECT_EQ(SelectObject(dc, default_bitmap), b);

  // The default objects are shared stock objects: deleting them does nothing.
  EXPECT_TRUE(DeleteObject(default_brush));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, a), default_bitmap);
  EXPECT_EQ(SelectObject(other, red), default_brush);

  SelectObject(other, default_bitmap);
  SelectObject(other, default_brush);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(red));
}

TEST(DeviceContext, ObjectsInUseAreNeitherSharedNorDeleted) {
  HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = make_bitmap(), spare = make_bitmap();
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ stock = SelectObject(first, bitmap);
  SelectObject(first, brush);

  // A bitmap lives in one device context at a time; the second keeps its selection.
  SetLastError(0);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(SelectObject(second, spare), stock);
  EXPECT_EQ(SelectObject(second, stock), spare);

  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(brush));
  // Deleting the context releases what it held.
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(spare));
  EXPECT_TRUE(DeleteDC(second));
}

TEST(DeviceContext, RestoreDcBringsBackSavedSelections) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP a = make_bitmap(), b = make_bitmap(), c = make_bitmap();
  HGDIOBJ stock = SelectObject(dc, a);
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, b);
  EXPECT_EQ(SaveDC(dc), 2);
  SelectObject(dc, c);
  EXPECT_EQ(SaveDC(dc), 3);

  // Levels that name no saved state fail and change nothing.
  for (int bad : {0, 4, -4, INT_MIN}) {
    SetLastError(0);
    EXPECT_FALSE(RestoreDC(dc, bad)) << bad;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << bad;
  }

  EXPECT_TRUE(RestoreDC(dc, -1));  // level 3: c was current then too
  EXPECT_EQ(SelectObject(dc, c), c);
  EXPECT_TRUE(RestoreDC(dc, 2));  // level 2: b, and level 3 is gone
  EXPECT_EQ(SelectObject(dc, b), b);
  EXPECT_FALSE(RestoreDC(dc, 2));
  // c is no longer held by any state of the context.
  EXPECT_TRUE(DeleteObject(c));
  // a is held by saved level 1 until it is restored.
  EXPECT_FALSE(DeleteObject(a));
  EXPECT_EQ(SaveDC(dc), 2);
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(SelectObject(dc, stock), a);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(DeviceContext, BadHandlesFailCleanly) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH brush = CreateSolidBrush(0);
  HDC invented = reinterpret_cast<HDC>(uintptr_t(0xBAD0));
  ASSERT_TRUE(DeleteObject(brush));

  SetLastError(0);
  EXPECT_EQ(SelectObject(dc, brush), nullptr);  // deleted
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(dc, dc), nullptr);  // a context is not selectable
  EXPECT_EQ(SelectObject(invented, brush), nullptr);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(dc));  // contexts go through DeleteDC
  EXPECT_FALSE(DeleteDC(invented));
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
  EXPECT_EQ(SaveDC(invented), 0);
  EXPECT_FALSE(RestoreDC(invented, -1));
  EXPECT_EQ(GetDeviceCaps(invented, HORZRES), 0);
  EXPECT_EQ(CreateCompatibleDC(invented), nullptr);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(invented, &r, brush), 0);
  EXPECT_EQ(FillRect(dc, &r, brush), 0);  // deleted brush
  EXPECT_EQ(FillRect(dc, nullptr, brush), 0);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, invented, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(invented, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(DeviceContext, CapabilitiesOfTheDisplayPassToCompatibleContexts) {
  HDC dc = CreateCompatibleDC(nullptr);
  HDC child = CreateCompatibleDC(dc);
  for (HDC d : {dc, child}) {
    EXPECT_EQ(GetDeviceCaps(d, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(d, VERTRES), 1080);
    EXPECT_EQ(GetDeviceCaps(d, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(d, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(d, HORZSIZE), 508);  // 1920 / 96 inches
    EXPECT_EQ(GetDeviceCaps(d, VERTSIZE), 286);  // 285.75 mm rounded
  }
  EXPECT_TRUE(DeleteDC(child));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflowAsMinusOne) {
  struct {
    int a, b, c, expected;
  } cases[] = {
      {1, 1, 2, 1},  {-1, 1, 2, -1},  {1, -1, 2, -1}, {1, 1, -2, -1}, {-1, -1, 2, 1},  // halves
      {3, 1, 2, 2},  {5, 1, -2, -3},  {1, 1, 3, 0},   {2, 1, 3, 1},   {-2, 1, 3, -1},   // thirds
      {7, 5, 5, 7},  {0, 5, 7, 0},    {100, 300, 72, 417},                              // 416.67
      {5, 7, 0, -1},                                                                    // no divisor
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  {INT_MIN, 1, 1, -1},  // -2^31 is out of range
      {INT_MIN, 1, -1, -1},  {INT_MIN, INT_MIN, INT_MIN, -1},  {INT_MIN, -1, 2, 1073741824},
      {INT_MAX, 2, 1, -1},  {-INT_MAX, 1, 1, -INT_MAX},  {65536, 65536, 2, -1},
      {65536, 65536, 4, 1073741824},  {INT_MAX, INT_MAX, INT_MIN, -2147483646},
  };
  for (const auto& t : cases)
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << "MulDiv(" << t.a << ", " << t.b << ", " << t.c << ")";
}

}  // namespace
