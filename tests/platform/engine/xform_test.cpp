// Transform objects: classification and the four application modes.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// One matrix for each class, from plain identity up to a rotation.
TEST(XformObject, ClassifiesAndReportsItsMatrix) {
  struct Case {
    XFORML m;
    ULONG type;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
      {{2, 0, 0, -1, 5, 0}, GX_SCALE},
      {{0, 1, -1, 0, 0, 0}, GX_GENERAL},
  };
  for (const Case& c : cases) {
    host::Xform x = host::Xform::matrix(c.m);
    XFORML back{};
    // The call returns the class and copies the matrix back.
    EXPECT_EQ(XFORMOBJ_iGetXform(x.get(), &back), c.type);
    EXPECT_EQ(back.eM11, c.m.eM11);
    EXPECT_EQ(back.eDx, c.m.eDx);
  }
  // A zeroed object that host::Xform did not make is refused, as is null.
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), DDI_ERROR);
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), DDI_ERROR);
}

TEST(XformObject, AppliesForwardAndInverseInLongAndFixedPoint) {
  // A quarter turn (x to y, y to -x) scaled by 2, then moved by (10, 20).
  host::Xform x = host::Xform::matrix({0, 2, -2, 0, 10, 20});
  POINTL p[2] = {{3, 4}, {-1, 0}};
  POINTL q[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_LTOL, 2, p, q));
  EXPECT_EQ(q[0].x, 3 * 0 + 4 * -2 + 10);
  EXPECT_EQ(q[0].y, 3 * 2 + 4 * 0 + 20);
  EXPECT_EQ(q[1].x, 10);
  // (-1, 0) goes to (10, -1·2 + 20) = (10, 18).
  EXPECT_EQ(q[1].y, 18);

  POINTL back[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_INV_LTOL, 2, q, back));
  EXPECT_EQ(back[0].x, 3);
  EXPECT_EQ(back[0].y, 4);
  EXPECT_EQ(back[1].x, -1);

  POINTFIX f[1];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_LTOFX, 1, p, f));
  EXPECT_EQ(f[0].x, 2 * 16);
  // (3, 4) goes to (2, 26) pixels, which is 16 times that in 1/16 pixel.
  EXPECT_EQ(f[0].y, 26 * 16);
  // In place, from fixed point back to logical units.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_INV_FXTOL, 1, f, f));
  EXPECT_EQ(f[0].x, 3);
  EXPECT_EQ(f[0].y, 4);

  // A font's em vector: scale by 50 / 2048 pixels a unit, into 1/16 pixel.
  host::Xform em = host::Xform::matrix({50.f / 2048, 0, 0, 50.f / 2048, 0, 0});
  POINTL up{0, 2048};
  POINTFIX out{};
  ASSERT_TRUE(XFORMOBJ_bApplyXform(em.get(), XF_LTOFX, 1, &up, &out));
  EXPECT_EQ(out.x, 0);
  // 2048 units times 50/2048 is 50 pixels, and 50 * 16 = 800.
  EXPECT_EQ(out.y, 800);
}

TEST(XformObject, RefusesSingularInversesUnknownModesAndForeignObjects) {
  // The determinant is 1·4 - 2·2 = 0, so only the forward direction works.
  host::Xform flat = host::Xform::matrix({1, 2, 2, 4, 0, 0});
  POINTL p{1, 1}, q{};
  EXPECT_TRUE(XFORMOBJ_bApplyXform(flat.get(), XF_LTOL, 1, &p, &q));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(flat.get(), XF_INV_LTOL, 1, &p, &q));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(flat.get(), 7, 1, &p, &q));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(flat.get(), XF_LTOL, 1, nullptr, &q));
  XFORMOBJ foreign{};
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&foreign, XF_LTOL, 1, &p, &q));
  // Huge results saturate instead of wrapping.
  host::Xform big = host::Xform::matrix({1e30f, 0, 0, 1, 0, 0});
  ASSERT_TRUE(XFORMOBJ_bApplyXform(big.get(), XF_LTOFX, 1, &p, &q));
  // The result is clamped to the largest LONG.
  EXPECT_EQ(q.x, 0x7FFFFFFF);
}

}  // namespace
