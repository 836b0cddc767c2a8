// Path objects as the host builds them: records, flags, bounds and enumeration.
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// The flags and points of one enumerated record.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
};

// PATHOBJ_bEnum returns false together with the final record, so the loop keeps that batch as
// well; records with a count of zero are dropped.
std::vector<Record> enumerate(PATHOBJ* po) {
  std::vector<Record> out;
  PATHOBJ_vEnumStart(po);
  PATHDATA pd;
  for (bool more = true; more;) {
    more = PATHOBJ_bEnum(po, &pd);
    if (pd.count) out.push_back({pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
  }
  return out;
}

TEST(PathObject, RecordsFollowFiguresAndRunsOfCurves) {
  host::Path p;
  p.move_to({0, 0}).line_to({160, 0}).line_to({160, 160})
      .bezier_to({150, 170}, {10, 170}, {0, 160}).line_to({0, 80}).close_figure();
  p.move_to({500, 500}).line_to({600, 500});
  p.move_to({7, 7});  // a lone point is no figure
  PATHOBJ* po = p.get();
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->cCurves, 5u);
  EXPECT_EQ(po->fl & PO_BEZIERS, ULONG(PO_BEZIERS));
  EXPECT_EQ(po->fl & PO_ALL_INTEGERS, 0u);

  std::vector<Record> r = enumerate(po);
  // The Bézier run breaks the first figure into three records: the lines before it, the curve, and
  // the line after it with the closing flags.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].flags, ULONG(PD_BEGINSUBPATH));
  EXPECT_EQ(r[0].points.size(), 3u);  // start and two lines
  EXPECT_EQ(r[1].flags, ULONG(PD_BEZIERS));
  EXPECT_EQ(r[1].points.size(), 3u);
  EXPECT_EQ(r[2].flags, ULONG(PD_ENDSUBPATH | PD_CLOSEFIGURE));
  EXPECT_EQ(r[2].points.size(), 1u);
  // 80 is the y of the final line_to in the first figure.
  EXPECT_EQ(r[2].points[0].y, 80);
  EXPECT_EQ(r[3].flags, ULONG(PD_BEGINSUBPATH | PD_ENDSUBPATH));
  EXPECT_EQ(r[3].points.size(), 2u);

  RECTFX b;
  PATHOBJ_vGetBounds(po, &b);
  EXPECT_EQ(b.xLeft, 0);
  EXPECT_EQ(b.yTop, 0);
  EXPECT_EQ(b.xRight, 600);
  EXPECT_EQ(b.yBottom, 500);

  // Enumeration starts again from the top, and a change makes a new object.
  EXPECT_EQ(enumerate(po).size(), 4u);
  // The lone point (7, 7) now starts a figure, which adds a fifth record.
  p.line_to({16, 16});
  EXPECT_EQ(enumerate(p.get()).size(), 5u);
}

TEST(PathObject, DrawingWithoutAFigureStartsAtThePen) {
  host::Path p;
  p.line_to({32, 0});  // from the origin
  p.move_to({100, 100}).line_to({200, 100}).close_figure().line_to({100, 300});  // from (100, 100)
  std::vector<Record> r = enumerate(p.get());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].points[0].x, 0);
  EXPECT_EQ(r[2].points[0].x, 100);
  EXPECT_EQ(r[2].points[0].y, 100);
  EXPECT_EQ(p.get()->fl & PO_ALL_INTEGERS, 0u);
}

TEST(PathObject, FixRoundsAndSaturates) {
  // Values are scaled by 16 and rounded: 1.5 gives 24, and -2.03 gives -32.48, which rounds to
  // -32.
  EXPECT_EQ(host::Path::fix(1.5, -2.03).x, 24);
  EXPECT_EQ(host::Path::fix(1.5, -2.03).y, -32);
  // Out-of-range values are clamped to the LONG limits.
  EXPECT_EQ(host::Path::fix(1e12, -1e12).x, 0x7FFFFFFF);
  EXPECT_EQ(host::Path::fix(1e12, -1e12).y, LONG(-0x7FFFFFFF - 1));
}

TEST(PathObject, ForeignAndEmptyPaths) {
  // A PATHOBJ not built by host::Path enumerates nothing, sets count to 0 and reports zero bounds,
  // and the null calls that follow must simply return.
  PATHOBJ foreign{0, 3};
  PATHDATA pd{1, 1, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &pd));
  EXPECT_EQ(pd.count, 0u);
  EXPECT_FALSE(PATHOBJ_bEnum(nullptr, nullptr));
  RECTFX b{1, 1, 1, 1};
  PATHOBJ_vGetBounds(&foreign, &b);
  EXPECT_EQ(b.xRight, 0);
  PATHOBJ_vGetBounds(nullptr, nullptr);
  PATHOBJ_vEnumStart(nullptr);
  host::Path empty;
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(empty.get()->cCurves, 0u);
  EXPECT_FALSE(PATHOBJ_bEnum(empty.get(), &pd));
}

}  // namespace
