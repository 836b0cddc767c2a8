// Fonts and text: the logical font record, metrics and extents of the realised font, and text
// drawn into bitmaps by ExtTextOutW and DrawTextW.
#include "ink.h"

#include <win/winerror.h>
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

const char16_t kText[] = u"Hamburgefonstiv";
const int kTextLength = int(std::size(kText) - 1);

TEST(Fonts, LogfontLayoutAndGetObjectRoundTrip) {
  EXPECT_EQ(sizeof(LOGFONTW), 92u);
  EXPECT_EQ(offsetof(LOGFONTW, lfHeight), 0u);
  EXPECT_EQ(offsetof(LOGFONTW, lfOrientation), 12u);
  EXPECT_EQ(offsetof(LOGFONTW, lfUnderline), 21u);
  EXPECT_EQ(offsetof(LOGFONTW, lfQuality), 26u);
  EXPECT_EQ(offsetof(LOGFONTW, lfFaceName), 28u);

  LOGFONTW lf{};
  lf.lfHeight = -37;
  lf.lfEscapement = 450;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(lf.lfFaceName, u"Times New Roman", sizeof(u"Times New Roman"));
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectW(font, 0, nullptr), 92);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), 92);
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  LONG first_two[2] = {0, 0};
  EXPECT_EQ(GetObjectW(font, 8, first_two), 8);  // a shorter buffer takes the start
  EXPECT_EQ(first_two[0], -37);
  EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), 0);  // gone
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);

  TestDib dib(3, 5, 24);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 5);
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmBits, dib.bits());
  EXPECT_EQ(GetObjectW(dib.bitmap(), sizeof bm - 1, &bm), 0);
}

// Negative heights are the em, positive ones the cell, 0 a 16-pixel cell.
TEST(Fonts, MetricsFollowTheHeightsSign) {
  TestDib dib(4, 4, 24);
  struct Case {
    LONG height;
    const char16_t* face;
  } cases[] = {{-300, u"Arial"}, {-150, u"Arial"}, {75, u"Arial"}, {75, u"Times New Roman"}, {0, u"Courier New"}, {-13, u"Arial"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height);
    TestFont font(c.height, 0, c.face);
    Selected s(dib.dc(), font.get());
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dib.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (c.height < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
    else EXPECT_EQ(tm.tmHeight, c.height ? c.height : 16);
    EXPECT_GT(tm.tmInternalLeading, 0);
    EXPECT_GE(tm.tmAscent, 3 * tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    bool fixed = std::u16string(c.face) == u"Courier New";
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, !fixed);  // the bit means variable pitch

    SIZE one{}, many{}, none{};
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc(), u"M", 1, &one));
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc(), u"MMMMMMM", 7, &many));
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc(), u"", 0, &none));
    EXPECT_EQ(one.cy, tm.tmHeight);
    EXPECT_EQ(many.cx, 7 * one.cx);  // whole-pixel advances add up exactly
    EXPECT_LE(one.cx, tm.tmMaxCharWidth);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, tm.tmHeight);
    if (fixed) {
      SIZE i{};
      GetTextExtentPoint32W(dib.dc(), u"i", 1, &i);
      EXPECT_EQ(i.cx, one.cx);
    }
  }
  TestFont bold(-40, 0, u"Arial", FW_BOLD);
  Selected s(dib.dc(), bold.get());
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dib.dc(), &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

TEST(Fonts, BadArgumentsFailCleanly) {
  TestDib dib(4, 4, 24);
  HDC bogus = reinterpret_cast<HDC>(uintptr_t(0x1234560));
  TEXTMETRICW tm{};
  SIZE size{};
  EXPECT_FALSE(GetTextMetricsW(bogus, &tm));
  EXPECT_FALSE(GetTextMetricsW(dib.dc(), nullptr));
  EXPECT_FALSE(GetTextExtentPoint32W(dib.dc(), u"a", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(dib.dc(), nullptr, 2, &size));
  EXPECT_FALSE(ExtTextOutW(bogus, 0, 0, 0, nullptr, u"a", 1, nullptr));
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(DrawTextW(bogus, u"a", 1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(dib.dc(), u"a", 1, nullptr, 0), 0);
  // A size the engine cannot realise fails the calls that need the font.
  TestFont huge(-1000000);
  Selected s(dib.dc(), huge.get());
  EXPECT_FALSE(GetTextMetricsW(dib.dc(), &tm));
  EXPECT_FALSE(ExtTextOutW(dib.dc(), 0, 0, 0, nullptr, u"a", 1, nullptr));
}

// The same string under each alignment is the same ink moved by the width, half of it, the
// ascent or the descent.
TEST(TextOut, AlignmentShiftsTheSameInk) {
  TestFont font(-40);
  struct Case {
    UINT align;
    const char* name;
  } cases[] = {{TA_LEFT | TA_TOP, "left top"},         {TA_CENTER | TA_TOP, "centre top"},
               {TA_RIGHT | TA_TOP, "right top"},       {TA_LEFT | TA_BASELINE, "left baseline"},
               {TA_LEFT | TA_BOTTOM, "left bottom"},   {TA_RIGHT | TA_BOTTOM, "right bottom"}};
  SIZE extent{};
  TEXTMETRICW tm{};
  RECT reference{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyCanvas canvas(700, 200);
    Selected s(canvas.dc(), font.get());
    GetTextExtentPoint32W(canvas.dc(), kText, kTextLength, &extent);
    GetTextMetricsW(canvas.dc(), &tm);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextAlign(canvas.dc(), c.align);
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 320, 100, 0, nullptr, kText, UINT(kTextLength), nullptr));
    RECT box = canvas.ink_box();
    if (c.align == (TA_LEFT | TA_TOP)) {
      reference = box;
      canvas.save("/tmp/gdi_text_align.pgm");
      EXPECT_GE(box.top, 100);
      EXPECT_LE(box.bottom, 100 + tm.tmHeight);
      EXPECT_NEAR(box.right - box.left, extent.cx, 4);
      continue;
    }
    LONG dx = (c.align & TA_CENTER) == TA_CENTER ? -(extent.cx + 1) / 2 : (c.align & TA_RIGHT) ? -extent.cx : 0;
    LONG dy = (c.align & TA_BASELINE) == TA_BASELINE ? -tm.tmAscent : (c.align & TA_BOTTOM) ? -tm.tmHeight : 0;
    EXPECT_EQ(box.left, reference.left + dx);
    EXPECT_EQ(box.right, reference.right + dx);
    EXPECT_EQ(box.top, reference.top + dy);
    EXPECT_EQ(box.bottom, reference.bottom + dy);
  }
}

// The window and viewport origins move text and paths alike; the clip region cuts both.
TEST(TextOut, OriginsMoveAndTheClipRegionCutsTextAndPaths) {
  TestFont font(-30);
  GreyCanvas plain(300, 100), moved(300, 100), clipped(300, 100);
  for (GreyCanvas* c : {&plain, &moved, &clipped}) {
    SelectObject(c->dc(), font.get());
    SetBkMode(c->dc(), TRANSPARENT);
    SelectObject(c->dc(), GetStockObject(BLACK_BRUSH));
  }
  auto draw = [](HDC dc, int x, int y) {
    ExtTextOutW(dc, x, y, 0, nullptr, u"Origin", 6, nullptr);
    BeginPath(dc);
    ExtTextOutW(dc, x, y + 40, 0, nullptr, u"Origin", 6, nullptr);
    EndPath(dc);
    return FillPath(dc);
  };
  ASSERT_TRUE(draw(plain.dc(), 27, 12));
  SetViewportOrgEx(moved.dc(), 30, 20, nullptr);
  SetWindowOrgEx(moved.dc(), 3, 8, nullptr);
  ASSERT_TRUE(draw(moved.dc(), 0, 0));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(plain.ink(x, y), moved.ink(x, y)) << x << "," << y;

  HRGN region = CreateRectRgn(40, 30, 300, 100);
  SelectClipRgn(clipped.dc(), region);
  DeleteObject(region);
  ASSERT_TRUE(draw(clipped.dc(), 27, 12));
  int kept = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      bool inside = x >= 40 && y >= 30;
      ASSERT_EQ(clipped.ink(x, y), inside && plain.ink(x, y)) << x << "," << y;
      kept += clipped.ink(x, y);
    }
  EXPECT_GT(kept, 100);
  for (GreyCanvas* c : {&plain, &moved, &clipped}) SelectObject(c->dc(), GetStockObject(SYSTEM_FONT));
}

TEST(TextOut, UpdateCurrentPositionRunsOnFromTheEndOfTheText) {
  TestFont font(-30);
  GreyCanvas once(400, 60), twice(400, 60);
  SIZE extent{};
  for (GreyCanvas* c : {&once, &twice}) {
    SelectObject(c->dc(), font.get());
    SetBkMode(c->dc(), TRANSPARENT);
  }
  ASSERT_TRUE(ExtTextOutW(once.dc(), 10, 5, 0, nullptr, u"abcdef", 6, nullptr));
  SetTextAlign(twice.dc(), TA_UPDATECP);
  MoveToEx(twice.dc(), 10, 5, nullptr);
  ASSERT_TRUE(ExtTextOutW(twice.dc(), 999, 999, 0, nullptr, u"abc", 3, nullptr));
  ASSERT_TRUE(ExtTextOutW(twice.dc(), 999, 999, 0, nullptr, u"def", 3, nullptr));
  GetTextExtentPoint32W(twice.dc(), u"abcdef", 6, &extent);
  POINT cp{};
  GetCurrentPositionEx(twice.dc(), &cp);
  EXPECT_EQ(cp.x, 10 + extent.cx);
  EXPECT_EQ(cp.y, 5);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(once.pixel(x, y), twice.pixel(x, y)) << x << "," << y;
  for (GreyCanvas* c : {&once, &twice}) SelectObject(c->dc(), GetStockObject(SYSTEM_FONT));
}

// Opaque mode paints the text's cell in the background colour; ETO_OPAQUE paints its rectangle
// in either mode; ETO_CLIPPED keeps the ink inside it; the clip region cuts everything.
TEST(TextOut, BackgroundCellsAndRectangles) {
  TestFont font(-24);
  TestDib dib(300, -80, 24);
  Selected s(dib.dc(), font.get());
  SIZE extent{};
  TEXTMETRICW tm{};
  GetTextExtentPoint32W(dib.dc(), u"Cell", 4, &extent);
  GetTextMetricsW(dib.dc(), &tm);
  const uint32_t blue = 0x0000FF, red = 0xFF0000;  // as pixel values: 0xRRGGBB
  SetBkColor(dib.dc(), RGB(0, 0, 255));
  SetTextColor(dib.dc(), RGB(255, 0, 0));
  ASSERT_TRUE(ExtTextOutW(dib.dc(), 10, 10, 0, nullptr, u"Cell", 4, nullptr));
  int ink = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 150; ++x) {
      bool cell = x >= 10 && x < 10 + extent.cx && y >= 10 && y < 10 + tm.tmHeight;
      uint32_t p = dib.pixel(x, y);
      if (cell) {
        ASSERT_TRUE(p == blue || p == red) << x << "," << y;
        ink += p == red;
      } else {
        ASSERT_EQ(p, 0u) << x << "," << y;
      }
    }
  EXPECT_GT(ink, 50);

  // Transparent text with an opaque, clipping rectangle: the rectangle is blue, and the ink
  // stops at its right edge.
  SetBkMode(dib.dc(), TRANSPARENT);
  RECT r{150, 10, 170, 10 + tm.tmHeight};
  ASSERT_TRUE(ExtTextOutW(dib.dc(), 150, 10, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWW", 4, nullptr));
  bool any_red = false;
  for (int y = 0; y < 80; ++y)
    for (int x = 150; x < 300; ++x) {
      bool inside = x < 170 && y >= 10 && y < 10 + tm.tmHeight;
      uint32_t p = dib.pixel(x, y);
      if (!inside) ASSERT_EQ(p, 0u) << x << "," << y;
      else ASSERT_TRUE(p == blue || p == red);
      any_red |= p == red;
    }
  EXPECT_TRUE(any_red);
}

// Underline and strike-out: a solid band across the whole advance, below the baseline for the
// underline and through the lower-case letters for the strike-out.
TEST(TextOut, UnderlineAndStrikeOutRunTheWidthOfTheText) {
  for (int which : {0, 1}) {
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfUnderline = which == 0;
    lf.lfStrikeOut = which == 1;
    HFONT font = CreateFontIndirectW(&lf);
    GreyCanvas canvas(300, 100);
    SelectObject(canvas.dc(), font);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextAlign(canvas.dc(), TA_BASELINE);
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc(), u"a b", 3, &extent);
    ASSERT_TRUE(ExtTextOutW(canvas.dc(), 20, 60, 0, nullptr, u"a b", 3, nullptr));
    // Rows inked across the whole advance, gap included.
    std::vector<int> full;
    for (int y = 0; y < 100; ++y) {
      bool all = true;
      for (int x = 20; x < 20 + extent.cx; ++x) all &= canvas.ink(x, y);
      if (all) full.push_back(y);
    }
    ASSERT_FALSE(full.empty()) << which;
    if (which == 0) {
      EXPECT_GT(full.front(), 60);
    } else {
      EXPECT_LT(full.back(), 60);
      EXPECT_GT(full.front(), 60 - 20);
    }
    EXPECT_FALSE(canvas.ink(20 + extent.cx, full.front()));
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
}

// On a 1-bit bitmap the colours go to the nearest entry of its table.
TEST(TextOut, OneBitBitmapsTakeTheNearestTableEntry) {
  TestFont font(-30);
  TestDib dib(200, -50, 1, {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}});  // 0 white, 1 black
  Selected s(dib.dc(), font.get());
  SetBkMode(dib.dc(), TRANSPARENT);
  SetTextColor(dib.dc(), RGB(200, 0, 0));  // nearer black than white
  ASSERT_TRUE(ExtTextOutW(dib.dc(), 5, 5, 0, nullptr, u"Mono", 4, nullptr));
  int set = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 200; ++x) set += int(dib.pixel(x, y));
  EXPECT_GT(set, 100);
  SetTextColor(dib.dc(), RGB(230, 230, 230));  // nearer white: draws zeros over the ones
  ASSERT_TRUE(ExtTextOutW(dib.dc(), 5, 5, 0, nullptr, u"Mono", 4, nullptr));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(dib.pixel(x, y), 0u);
}

// At 90 degrees the string's ink is its ink at 0 degrees turned a quarter counter-clockwise.
TEST(TextOut, EscapementNinetyTurnsTheInk) {
  TestFont flat(-36), turned(-36, 900);
  GreyCanvas a(500, 500), b(500, 500);
  {
    Selected s1(a.dc(), flat.get()), s2(b.dc(), turned.get());
    SetBkMode(a.dc(), TRANSPARENT);
    SetBkMode(b.dc(), TRANSPARENT);
    SetTextAlign(a.dc(), TA_BASELINE);
    SetTextAlign(b.dc(), TA_BASELINE);
    ASSERT_TRUE(ExtTextOutW(a.dc(), 50, 250, 0, nullptr, kText, UINT(kTextLength), nullptr));
    ASSERT_TRUE(ExtTextOutW(b.dc(), 250, 450, 0, nullptr, kText, UINT(kTextLength), nullptr));
  }
  a.save("/tmp/gdi_text_0.pgm");
  b.save("/tmp/gdi_text_900.pgm");
  RECT ra = a.ink_box(), rb = b.ink_box();
  EXPECT_NEAR(rb.right - rb.left, ra.bottom - ra.top, 1);
  EXPECT_NEAR(rb.bottom - rb.top, ra.right - ra.left, 1);
  // Pixel (x, y) relative to the origin (50, 250) goes to (y, -x - 1) relative to (250, 450):
  // the origin is a pixel corner, and the turn maps the centre of a pixel onto the centre of
  // the one below and left of the turned corner.
  int differ = 0, total = 0;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 500; ++x) {
      int tx = 250 + (y - 250), ty = 450 - (x - 50) - 1;
      bool ia = a.ink(x, y), ib = b.ink(tx, ty);
      total += ia;
      differ += ia != ib;
    }
  EXPECT_GT(total, 2000);
  EXPECT_LT(differ, total / 50) << "of " << total;
}

// DrawTextW: the result is the text's height; DT_CALCRECT measures without drawing; the
// alignment flags place the line in the rectangle.
TEST(DrawText, HeightsCalcRectAndPlacement) {
  TestFont font(75);  // a 75-pixel cell
  GreyCanvas canvas(600, 300);
  Selected s(canvas.dc(), font.get());
  SetBkMode(canvas.dc(), TRANSPARENT);
  SIZE extent{};
  GetTextExtentPoint32W(canvas.dc(), u"Date 12", 7, &extent);

  RECT calc{20, 30, 21, 31};
  EXPECT_EQ(DrawTextW(canvas.dc(), u"Date 12", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX), 75);
  EXPECT_EQ(calc.left, 20);
  EXPECT_EQ(calc.top, 30);
  EXPECT_EQ(calc.right, 20 + extent.cx);
  EXPECT_EQ(calc.bottom, 30 + 75);
  EXPECT_EQ(canvas.ink_count(), 0);
  RECT lines{0, 0, 10, 10};
  SIZE widest{};
  GetTextExtentPoint32W(canvas.dc(), u"longest", 7, &widest);
  EXPECT_EQ(DrawTextW(canvas.dc(), u"a\r\nlongest\nb", -1, &lines, DT_CALCRECT), 3 * 75);
  EXPECT_EQ(lines.right, widest.cx);
  // Prefix processing removes the ampersand unless told not to.
  RECT prefixed{0, 0, 1, 1}, plain{0, 0, 1, 1};
  SIZE bare{};
  GetTextExtentPoint32W(canvas.dc(), u"Date", 4, &bare);
  DrawTextW(canvas.dc(), u"&Date", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(canvas.dc(), u"&Date", -1, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(prefixed.right, bare.cx);
  EXPECT_GT(plain.right, bare.cx);
  RECT empty{5, 5, 6, 6};
  EXPECT_EQ(DrawTextW(canvas.dc(), u"", -1, &empty, DT_SINGLELINE), 0);

  struct Case {
    UINT format;
    LONG dx, dy;  // the ink's shift from the top-left placement
    int result;
  } cases[] = {
      {DT_LEFT | DT_TOP, 0, 0, 75},
      {DT_CENTER, (500 - extent.cx) / 2, 0, 75},
      {DT_RIGHT, 500 - extent.cx, 0, 75},
      {DT_VCENTER, 0, (200 - 75) / 2, (200 - 75) / 2 + 75},
      {DT_BOTTOM | DT_RIGHT, 500 - extent.cx, 200 - 75, 200},
  };
  RECT reference{};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    GreyCanvas out(600, 300);
    Selected s2(out.dc(), font.get());
    SetBkMode(out.dc(), TRANSPARENT);
    RECT r{50, 50, 550, 250};
    EXPECT_EQ(DrawTextW(out.dc(), u"Date 12", 7, &r, c.format | DT_SINGLELINE | DT_NOPREFIX), c.result);
    EXPECT_EQ(r.right, 550);  // the rectangle is not changed when drawing
    RECT box = out.ink_box();
    if (c.format == (DT_LEFT | DT_TOP)) {
      reference = box;
      out.save("/tmp/gdi_text_drawtext.pgm");
      continue;
    }
    EXPECT_EQ(box.left, reference.left + c.dx);
    EXPECT_EQ(box.top, reference.top + c.dy);
  }

  // Clipped to the rectangle unless DT_NOCLIP.
  for (UINT noclip : {0u, UINT(DT_NOCLIP)}) {
    GreyCanvas out(600, 300);
    Selected s2(out.dc(), font.get());
    SetBkMode(out.dc(), TRANSPARENT);
    RECT r{50, 50, 90, 250};
    DrawTextW(out.dc(), u"Date 12", 7, &r, DT_SINGLELINE | noclip);
    RECT box = out.ink_box();
    if (noclip) EXPECT_GT(box.right, 90);
    else EXPECT_LE(box.right, 90);
  }
}

// The opaque background of DrawTextW covers the text's cells, which is what a boxed date line
// relies on: after drawing white-on-opaque over a set bitmap, the cells are white.
TEST(DrawText, OpaqueCellsOnAOneBitBitmap) {
  TestFont font(40);
  TestDib dib(320, -100, 1, {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}});
  std::memset(dib.bits(), 0xFF, dib.size_bytes());
  Selected s(dib.dc(), font.get());
  SetBkMode(dib.dc(), OPAQUE);
  SetBkColor(dib.dc(), RGB(255, 255, 255));
  SetTextColor(dib.dc(), 0);
  RECT r{10, 10, 310, 90};
  SIZE extent{};
  GetTextExtentPoint32W(dib.dc(), u"Boxed", 5, &extent);
  ASSERT_EQ(DrawTextW(dib.dc(), u"Boxed", -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX), 40);
  LONG left = 10 + (300 - extent.cx) / 2;
  int white = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; ++x) {
      bool cell = x >= left && x < left + extent.cx && y >= 10 && y < 50;
      if (!cell) ASSERT_EQ(dib.pixel(x, y), 1u) << x << "," << y;
      else white += dib.pixel(x, y) == 0;
    }
  EXPECT_GT(white, extent.cx * 40 / 2);  // mostly background
}

}  // namespace
