// Paths: figures gathered between BeginPath and EndPath, stroked and filled by the engine's
// rules, and text outlines that fill to the glyphs that ExtTextOutW draws.
#include "ink.h"

#include <win/winerror.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string rows(const GreyCanvas& c, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out += c.ink(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

void select_black_brush(HDC dc) { SelectObject(dc, GetStockObject(BLACK_BRUSH)); }

TEST(Paths, RectangleFilledAndStrokedByThePixelRules) {
  GreyCanvas fill(8, 6), stroke(8, 6), both(8, 6);
  for (GreyCanvas* c : {&fill, &stroke, &both}) {
    select_black_brush(c->dc());
    ASSERT_TRUE(BeginPath(c->dc()));
    ASSERT_TRUE(Rectangle(c->dc(), 1, 1, 6, 5));
    ASSERT_TRUE(EndPath(c->dc()));
  }
  ASSERT_TRUE(FillPath(fill.dc()));
  ASSERT_TRUE(StrokePath(stroke.dc()));  // the black one-pixel pen
  ASSERT_TRUE(StrokeAndFillPath(both.dc()));
  // The figure runs through the centres of the outer pixels: the fill takes the pixels inside
  // up to the left and top edges, the pen traces the edge, and both cover what Rectangle does.
  EXPECT_EQ(rows(fill, 8, 6),
            "........\n"
            ".####...\n"
            ".####...\n"
            ".####...\n"
            "........\n"
            "........\n");
  EXPECT_EQ(rows(stroke, 8, 6),
            "........\n"
            ".#####..\n"
            ".#...#..\n"
            ".#...#..\n"
            ".#####..\n"
            "........\n");
  EXPECT_EQ(rows(both, 8, 6),
            "........\n"
            ".#####..\n"
            ".#####..\n"
            ".#####..\n"
            ".#####..\n"
            "........\n");
  // The path is gone once drawn.
  EXPECT_FALSE(FillPath(fill.dc()));
  // Rectangle outside a path draws the same pixels as stroke and fill.
  GreyCanvas direct(8, 6);
  select_black_brush(direct.dc());
  ASSERT_TRUE(Rectangle(direct.dc(), 1, 1, 6, 5));
  EXPECT_EQ(rows(direct, 8, 6), rows(both, 8, 6));
}

TEST(Paths, WindingAndAlternateOnASelfOverlappingFigure) {
  // Two squares traced the same way round: the overlap has winding number 2.
  auto draw = [](GreyCanvas& c, int mode) {
    select_black_brush(c.dc());
    SetPolyFillMode(c.dc(), mode);
    BeginPath(c.dc());
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 6, 0);
    LineTo(c.dc(), 6, 6);
    LineTo(c.dc(), 0, 6);
    CloseFigure(c.dc());
    MoveToEx(c.dc(), 3, 3, nullptr);
    LineTo(c.dc(), 9, 3);
    LineTo(c.dc(), 9, 9);
    LineTo(c.dc(), 3, 9);
    CloseFigure(c.dc());
    EndPath(c.dc());
    return FillPath(c.dc());
  };
  GreyCanvas winding(10, 10), alternate(10, 10);
  ASSERT_TRUE(draw(winding, WINDING));
  ASSERT_TRUE(draw(alternate, ALTERNATE));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      bool first = x < 6 && y < 6, second = x >= 3 && y >= 3 && x < 9 && y < 9;
      EXPECT_EQ(winding.ink(x, y), first || second) << x << "," << y;
      EXPECT_EQ(alternate.ink(x, y), first != second) << x << "," << y;
    }
}

TEST(Paths, WidePensAndCurves) {
  // A 5-pixel pen along a horizontal line: five rows, round ends past the end points.
  GreyCanvas line(40, 20);
  HPEN pen = CreatePen(PS_SOLID, 5, 0);
  SelectObject(line.dc(), pen);
  MoveToEx(line.dc(), 10, 10, nullptr);
  ASSERT_TRUE(LineTo(line.dc(), 30, 10));
  RECT box = line.ink_box();
  EXPECT_EQ(box.top, 8);
  EXPECT_EQ(box.bottom, 13);
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.right, 33);
  POINT cp{};
  GetCurrentPositionEx(line.dc(), &cp);
  EXPECT_EQ(cp.x, 30);
  SelectObject(line.dc(), GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));

  // A closed curve filled: a Bézier bulge stays between its chord and its control points.
  GreyCanvas curve(40, 40);
  select_black_brush(curve.dc());
  BeginPath(curve.dc());
  MoveToEx(curve.dc(), 5, 30, nullptr);
  POINT bulge[3] = {{5, 5}, {35, 5}, {35, 30}};
  ASSERT_TRUE(PolyBezierTo(curve.dc(), bulge, 3));
  EXPECT_FALSE(PolyBezierTo(curve.dc(), bulge, 2));  // whole curves only
  CloseFigure(curve.dc());
  EndPath(curve.dc());
  ASSERT_TRUE(FillPath(curve.dc()));
  box = curve.ink_box();
  EXPECT_NEAR(box.left, 5, 1);  // the curve leaves its start upwards
  EXPECT_EQ(box.bottom, 30);
  EXPECT_GE(box.top, 11);  // the curve's top is 3/4 of the way to the controls
  EXPECT_LE(box.top, 12);
  EXPECT_TRUE(curve.ink(20, 20));
  EXPECT_FALSE(curve.ink(6, 12));
}

TEST(Paths, StateErrorsAndSaveDC) {
  GreyCanvas c(10, 10);
  HDC dc = c.dc();
  EXPECT_FALSE(EndPath(dc));       // no path open
  EXPECT_FALSE(CloseFigure(dc));   // no path open
  EXPECT_FALSE(StrokePath(dc));    // no path
  BeginPath(dc);
  EXPECT_FALSE(FillPath(dc));      // not ended
  EXPECT_FALSE(CloseFigure(dc));   // no figure yet
  MoveToEx(dc, 1, 1, nullptr);
  LineTo(dc, 8, 1);
  LineTo(dc, 8, 8);
  EXPECT_EQ(c.ink_count(), 0);     // lines in a path draw nothing
  ASSERT_TRUE(AbortPath(dc));
  EXPECT_FALSE(EndPath(dc));
  // A path is part of the saved state.
  BeginPath(dc);
  Rectangle(dc, 0, 0, 5, 5);
  EndPath(dc);
  int saved = SaveDC(dc);
  AbortPath(dc);
  ASSERT_TRUE(RestoreDC(dc, saved));
  select_black_brush(dc);
  EXPECT_TRUE(FillPath(dc));
  EXPECT_EQ(c.ink_count(), 16);
  // The null pen strokes nothing and succeeds.
  GreyCanvas n(10, 10);
  SelectObject(n.dc(), GetStockObject(NULL_PEN));
  BeginPath(n.dc());
  Rectangle(n.dc(), 0, 0, 5, 5);
  EndPath(n.dc());
  EXPECT_TRUE(StrokePath(n.dc()));
  EXPECT_EQ(n.ink_count(), 0);
}

// The binary raster operation combines the pen with what is there, bit by bit.
TEST(Paths, Rop2CombinesPenAndDestination) {
  const uint32_t pen = 0x123456, dst = 0xF0A50F;  // pixel values, 0xRRGGBB
  struct Case {
    int rop2;
    uint32_t expected;
  } cases[] = {{R2_COPYPEN, pen},          {R2_BLACK, 0},
               {R2_WHITE, 0xFFFFFF},       {R2_NOT, ~dst & 0xFFFFFF},
               {R2_XORPEN, pen ^ dst},     {R2_MASKPEN, pen & dst},
               {R2_MERGEPEN, pen | dst},   {R2_NOP, dst},
               {R2_NOTCOPYPEN, ~pen & 0xFFFFFF}, {R2_NOTXORPEN, ~(pen ^ dst) & 0xFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rop2 " << c.rop2);
    TestDib dib(6, -3, 24);
    for (int x = 0; x < 6; ++x)
      for (int y = 0; y < 3; ++y) dib.set_pixel(x, y, dst);
    HPEN p = CreatePen(PS_SOLID, 1, RGB(0x12, 0x34, 0x56));
    SelectObject(dib.dc(), p);
    SetROP2(dib.dc(), c.rop2);
    MoveToEx(dib.dc(), 0, 1, nullptr);
    ASSERT_TRUE(LineTo(dib.dc(), 5, 1));
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(dib.pixel(x, 0), dst);
      EXPECT_EQ(dib.pixel(x, 1), x < 5 ? c.expected : dst) << x;  // the last pixel is left out
    }
    SelectObject(dib.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(p);
  }
}

// The dash styles of one-pixel pens, in pixels: dot 3 on 3 off, dash 18 on 6 off.
TEST(Paths, DashedCosmeticPens) {
  struct Case {
    int style;
    const char* row;
  } cases[] = {{PS_DOT, "###...###...###...###...###."},
               {PS_DASH, "##################......####"},
               {PS_DASHDOT, "#########......###......####"}};
  for (const Case& c : cases) {
    GreyCanvas line(30, 3);
    HPEN pen = CreatePen(c.style, 1, 0);
    SelectObject(line.dc(), pen);
    MoveToEx(line.dc(), 0, 1, nullptr);
    ASSERT_TRUE(LineTo(line.dc(), 28, 1));
    std::string row;
    for (int x = 0; x < 28; ++x) row += line.ink(x, 1) ? '#' : '.';
    EXPECT_EQ(row, c.row) << c.style;
    SelectObject(line.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

// Polygons and ellipses outside a path draw what stroke and fill of the same figure draw in one.
TEST(Paths, PolygonsAndEllipses) {
  const POINT triangle[3] = {{3, 3}, {40, 10}, {12, 35}};
  GreyCanvas direct(50, 50), through_path(50, 50);
  select_black_brush(direct.dc());
  select_black_brush(through_path.dc());
  ASSERT_TRUE(Polygon(direct.dc(), triangle, 3));
  BeginPath(through_path.dc());
  ASSERT_TRUE(Polygon(through_path.dc(), triangle, 3));
  EndPath(through_path.dc());
  ASSERT_TRUE(StrokeAndFillPath(through_path.dc()));
  EXPECT_EQ(rows(direct, 50, 50), rows(through_path, 50, 50));
  EXPECT_TRUE(direct.ink(3, 3));
  EXPECT_TRUE(direct.ink(40, 10));
  EXPECT_FALSE(Polygon(direct.dc(), triangle, 1));

  // An ellipse fills its rectangle's inscribed ellipse: its box, and its area within the edge.
  GreyCanvas e(60, 50);
  select_black_brush(e.dc());
  ASSERT_TRUE(Ellipse(e.dc(), 2, 2, 42, 32));
  RECT box = e.ink_box();
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 42);
  EXPECT_EQ(box.bottom, 32);
  double area = 3.14159265 * 20 * 15;  // the pixels' extent: 40 by 30
  EXPECT_NEAR(e.ink_count(), area, 2 * 3.1416 * 17.5 / 2);
  EXPECT_TRUE(e.ink(22, 17));
  EXPECT_FALSE(e.ink(3, 3));
}

// Glyph outlines in a path, filled, give the glyphs ExtTextOutW draws; a 3-pixel pen along them
// covers the fill's edge. Checked upright and at 37 degrees.
TEST(Paths, TextOutlinesFillToTheDrawnGlyphs) {
  for (LONG escapement : {0, 370, 900}) {
    SCOPED_TRACE(testing::Message() << "escapement " << escapement);
    TestFont font(-60, escapement, u"Times New Roman");
    GreyCanvas drawn(700, 500), filled(700, 500), stroked(700, 500);
    const char16_t text[] = u"Outline &gQ";
    for (GreyCanvas* c : {&drawn, &filled, &stroked}) {
      SelectObject(c->dc(), font.get());
      SetBkMode(c->dc(), TRANSPARENT);
      select_black_brush(c->dc());
    }
    ASSERT_TRUE(ExtTextOutW(drawn.dc(), 100, 400, 0, nullptr, text, 11, nullptr));
    HPEN pen = CreatePen(PS_SOLID, 3, 0);
    SelectObject(stroked.dc(), pen);
    for (GreyCanvas* c : {&filled, &stroked}) {
      ASSERT_TRUE(BeginPath(c->dc()));
      ASSERT_TRUE(ExtTextOutW(c->dc(), 100, 400, 0, nullptr, text, 11, nullptr));
      ASSERT_TRUE(EndPath(c->dc()));
      EXPECT_EQ(c->ink_count(), 0);  // nothing drawn yet
    }
    SetPolyFillMode(filled.dc(), WINDING);
    ASSERT_TRUE(FillPath(filled.dc()));
    ASSERT_TRUE(StrokePath(stroked.dc()));
    if (escapement == 370) {
      drawn.save("/tmp/gdi_text_drawn37.pgm");
      filled.save("/tmp/gdi_text_filled37.pgm");
      stroked.save("/tmp/gdi_text_stroked37.pgm");
    }
    // Every pixel where the two differ lies on an edge: within one pixel of both ink and paper.
    int differ = 0, ink = 0;
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 700; ++x) {
        ink += drawn.ink(x, y);
        if (drawn.ink(x, y) == filled.ink(x, y)) continue;
        ++differ;
        bool near_ink = false, near_paper = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            near_ink |= drawn.ink(x + dx, y + dy);
            near_paper |= !drawn.ink(x + dx, y + dy);
          }
        ASSERT_TRUE(near_ink && near_paper) << x << "," << y;
      }
    EXPECT_GT(ink, 3000);
    EXPECT_LT(differ, ink / 20) << "of " << ink;
    // The stroke covers the fill's edge pixels.
    int edge = 0, missed = 0;
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 700; ++x) {
        if (!filled.ink(x, y)) continue;
        if (filled.ink(x - 1, y) && filled.ink(x + 1, y) && filled.ink(x, y - 1) && filled.ink(x, y + 1)) continue;
        ++edge;
        missed += !stroked.ink(x, y);
      }
    EXPECT_GT(edge, 500);
    EXPECT_EQ(missed, 0);
    for (GreyCanvas* c : {&drawn, &filled, &stroked}) {
      SelectObject(c->dc(), GetStockObject(SYSTEM_FONT));
      SelectObject(c->dc(), GetStockObject(BLACK_PEN));
    }
    DeleteObject(pen);
  }
}

}  // namespace
