// Clips made from paths and by intersecting clips: the same pixels as the path fill under both
// rules, cut to the given area, rows joined into few rectangles, intersections of every kind of
// clip, the clip that lets nothing through, and the enumeration of their rectangles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "circle_path.h"
#include "platform/host/host.h"

namespace {

using Pixels = std::set<std::pair<LONG, LONG>>;

// All fills and path clips use this surface size. Pixels outside it are compared only after they
// have been cut to kAll.
constexpr LONG kW = 140, kH = 120;

// Every rectangle the clip enumerates, in the order given, fetched a few at a time.
std::vector<RECTL> enumerate(CLIPOBJ* co, ULONG direction = CD_RIGHTDOWN, size_t batch = 3) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(co, TRUE, CT_RECTANGLES, direction, 0);
  // The buffer has room for the ENUMRECTS header, which holds one RECTL, plus batch - 1 more. With
  // batch 3 that is the header plus 2 extra RECTLs, so each call returns at most 3 rectangles.
  std::vector<uint8_t> buffer(sizeof(ENUMRECTS) + (batch - 1) * sizeof(RECTL));
  auto* e = reinterpret_cast<ENUMRECTS*>(buffer.data());
  // The batch filled by the last call, the one that returns FALSE, is still added, because it can
  // hold the final rectangles.
  for (bool more = true; more;) {
    more = CLIPOBJ_bEnum(co, ULONG(buffer.size()), reinterpret_cast<ULONG*>(e));
    EXPECT_LE(e->c, batch);
    out.insert(out.end(), e->arcl, e->arcl + e->c);
  }
  return out;
}

// The pixels a clip lets through, checking that its rectangles are disjoint and not empty and
// that its bounds are theirs.
Pixels clip_pixels(const host::Clip& clip) {
  Pixels out;
  CLIPOBJ* co = clip.get();
  EXPECT_NE(co, nullptr);
  RECTL box{0, 0, 0, 0};
  for (const RECTL& r : enumerate(co)) {
    EXPECT_TRUE(r.left < r.right && r.top < r.bottom);
    // box starts as {0, 0, 0, 0}, which has left >= right, so the first rectangle replaces it
    // instead of being merged with the origin.
    if (box.left >= box.right) box = r;
    box = RECTL{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) EXPECT_TRUE(out.insert({x, y}).second) << "overlap at " << x << "," << y;
  }
  if (!out.empty()) {
    EXPECT_EQ(co->rclBounds.left, box.left);
    EXPECT_EQ(co->rclBounds.top, box.top);
    EXPECT_EQ(co->rclBounds.right, box.right);
    EXPECT_EQ(co->rclBounds.bottom, box.bottom);
  } else {
    // A clip that lets nothing through must not be trivial, because a trivial clip lets everything
    // through, and its bounds must be empty.
    EXPECT_NE(co->iDComplexity, DC_TRIVIAL);
    EXPECT_TRUE(co->rclBounds.left >= co->rclBounds.right || co->rclBounds.top >= co->rclBounds.bottom);
  }
  return out;
}

// The pixels EngFillPath lights on a kW x kH surface.
Pixels fill_pixels(PATHOBJ* path, FLONG mode) {
  host::Bitmap target(kW, kH, BMF_8BPP);
  std::memset(target.surface()->pvBits, 0, target.surface()->cjBits);
  host::Brush brush = host::Brush::solid(0xFF);
  // The target starts at zero and the solid brush is 0xFF, so any nonzero byte afterwards is a
  // pixel the fill lit.
  EXPECT_TRUE(EngFillPath(target.surface(), path, nullptr, brush.get(), nullptr, 0x0D0D, mode));
  Pixels out;
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if (target.row(y)[x]) out.insert({x, y});
  return out;
}

Pixels within(const Pixels& p, const RECTL& r) {
  Pixels out;
  for (auto [x, y] : p)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) out.insert({x, y});
  return out;
}

Pixels both(const Pixels& a, const Pixels& b) {
  Pixels out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
  return out;
}

// A five-pointed star drawn in one stroke: its centre is wound twice.
host::Path star(double cx, double cy, double r) {
  host::Path p;
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 4π/5 (144 degrees), which joins every second corner of a pentagon into a
    // star whose middle pentagon has winding number 2.
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    POINTFIX v = host::Path::fix(cx + r * std::cos(a), cy - r * std::sin(a));
    if (i == 0) p.move_to(v);
    else p.line_to(v);
  }
  p.close_figure();
  return p;
}

host::Clip checkerboard(LONG cell) {
  std::vector<RECTL> cells;
  for (LONG y = 0; y < kH; y += cell)
    for (LONG x = (y / cell % 2) * cell; x < kW; x += 2 * cell) cells.push_back({x, y, x + cell, y + cell});
  return host::Clip::complex(cells);
}

const RECTL kAll{0, 0, kW, kH};

TEST(ClipRegion, PathClipsLetThroughThePixelsTheFillLights) {
  struct Case {
    const char* name;
    host::Path path;
    RECTL area;
  };
  Case cases[] = {
      {"circle", testsupport::circle_path(70.3, 59.7, 50.45), kAll},
      {"circle cut by the area", testsupport::circle_path(70.3, 59.7, 50.45), RECTL{30, 21, 95, 200}},
      {"circle beyond the surface", testsupport::circle_path(130.5, 10.25, 45), RECTL{-50, -50, 300, 300}},
      {"star", star(70, 60, 55), kAll},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool even_odd : {true, false}) {
      host::Clip clip = host::Clip::from_path(c.path.get(), even_odd, c.area);
      ASSERT_TRUE(clip.get());
      Pixels fill = fill_pixels(c.path.get(), even_odd ? FP_ALTERNATEMODE : FP_WINDINGMODE);
      Pixels got = clip_pixels(clip);
      // The fill can only light pixels on the surface, so the clip's pixels are cut to kAll before
      // being compared. The loop below checks separately that none of them falls outside the area.
      EXPECT_EQ(within(got, kAll), within(fill, c.area));
      for (auto [x, y] : got) EXPECT_TRUE(x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom);
      EXPECT_EQ(clip.get()->iDComplexity, DC_COMPLEX);
    }
  }
  // The star's centre: left out by the even-odd rule, kept by the winding rule.
  host::Path s = star(70, 60, 55);
  Pixels alternate = clip_pixels(host::Clip::from_path(s.get(), true, kAll));
  Pixels winding = clip_pixels(host::Clip::from_path(s.get(), false, kAll));
  EXPECT_FALSE(alternate.count({70, 60}));
  EXPECT_TRUE(winding.count({70, 60}));
  EXPECT_TRUE(std::includes(winding.begin(), winding.end(), alternate.begin(), alternate.end()));
}

TEST(ClipRegion, IdenticalRowsAreOneRectangle) {
  host::Path rect;
  // The rectangle's corners sit on half pixels, so every row it covers has the same span and the
  // rows merge into one rectangle of complexity DC_RECT.
  rect.move_to(host::Path::fix(10.5, 20)).line_to(host::Path::fix(60, 20)).line_to(host::Path::fix(60, 70.5))
      .line_to(host::Path::fix(10.5, 70.5)).close_figure();
  host::Clip one = host::Clip::from_path(rect.get(), false, kAll);
  ASSERT_TRUE(one.get());
  EXPECT_EQ(one.get()->iDComplexity, DC_RECT);
  std::vector<RECTL> r = enumerate(one.get());
  ASSERT_EQ(r.size(), 1u);
  // Centres from x 11 to 59 and y 20 to 70 are inside.
  EXPECT_EQ(r[0].left, 11);
  EXPECT_EQ(r[0].top, 20);
  EXPECT_EQ(r[0].right, 60);
  EXPECT_EQ(r[0].bottom, 71);

  // A frame: a band above, two pieces beside the hole, a band below.
  host::Path frame;
  frame.move_to(host::Path::fix(10, 10)).line_to(host::Path::fix(90, 10)).line_to(host::Path::fix(90, 90))
      .line_to(host::Path::fix(10, 90)).close_figure();
  // The inner square runs the other way round from the outer one, so its winding number is 0 and
  // the winding rule leaves the hole open.
  frame.move_to(host::Path::fix(30, 30)).line_to(host::Path::fix(30, 60)).line_to(host::Path::fix(70, 60))
      .line_to(host::Path::fix(70, 30)).close_figure();
  host::Clip ring = host::Clip::from_path(frame.get(), false, kAll);
  EXPECT_EQ(enumerate(ring.get()).size(), 4u);
  EXPECT_EQ(clip_pixels(ring), fill_pixels(frame.get(), FP_WINDINGMODE));
}

TEST(ClipRegion, IntersectionsLetThroughWhatBothLetThrough) {
  host::Path round = testsupport::circle_path(60, 55, 40);
  host::Clip disc = host::Clip::from_path(round.get(), true, kAll);
  host::Clip board = checkerboard(7);
  host::Clip box = host::Clip::rect(RECTL{40, 10, 130, 70});
  host::Clip everything = host::Clip::trivial();
  Pixels p_disc = clip_pixels(disc), p_board = clip_pixels(board), p_box = clip_pixels(box);

  host::Clip disc_board = host::Clip::intersect(disc, board);
  EXPECT_EQ(clip_pixels(disc_board), both(p_disc, p_board));
  EXPECT_EQ(clip_pixels(host::Clip::intersect(board, box)), both(p_board, p_box));
  EXPECT_EQ(clip_pixels(host::Clip::intersect(box, disc_board)), both(p_box, both(p_disc, p_board)));
  EXPECT_EQ(clip_pixels(host::Clip::intersect(everything, disc)), p_disc);
  EXPECT_EQ(clip_pixels(host::Clip::intersect(box, everything)), p_box);
  // {40, 10, 130, 70} cut by {0, 0, 50, 50} is the single rectangle {40, 10, 50, 50}, so the
  // result must stay DC_RECT.
  host::Clip two_rects = host::Clip::intersect(box, host::Clip::rect(RECTL{0, 0, 50, 50}));
  EXPECT_EQ(two_rects.get()->iDComplexity, DC_RECT);
  EXPECT_EQ(enumerate(two_rects.get()).size(), 1u);
  EXPECT_EQ(host::Clip::intersect(everything, everything).get()->iDComplexity, DC_TRIVIAL);

  // Nothing in common: a clip that lets nothing through.
  host::Clip apart = host::Clip::intersect(box, host::Clip::rect(RECTL{0, 80, 30, 100}));
  EXPECT_TRUE(clip_pixels(apart).empty());
  EXPECT_TRUE(clip_pixels(host::Clip::intersect(apart, disc)).empty());
}

TEST(ClipRegion, AnEmptyClipLetsNothingThrough) {
  host::Path round = testsupport::circle_path(60, 55, 20);
  // The circle spans x 40 to 80, so an area from x 100 gives no overlap. The second area is
  // inverted. Both must still give a valid clip object that lets nothing through.
  host::Clip outside = host::Clip::from_path(round.get(), false, RECTL{100, 0, 140, 120});
  host::Clip inverted = host::Clip::from_path(round.get(), false, RECTL{80, 80, 20, 20});
  for (const host::Clip* clip : {&outside, &inverted}) {
    ASSERT_TRUE(clip->get());
    EXPECT_TRUE(clip_pixels(*clip).empty());
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip->get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
    host::Bitmap target(kW, kH, BMF_8BPP);
    std::memset(target.surface()->pvBits, 0x33, target.surface()->cjBits);
    std::vector<uint8_t> before(static_cast<uint8_t*>(target.surface()->pvBits),
                                static_cast<uint8_t*>(target.surface()->pvBits) + target.surface()->cjBits);
    host::Brush brush = host::Brush::solid(0xFF);
    RECTL all = kAll;
    // Drawing through an empty clip succeeds and changes nothing, which the memcmp below checks.
    EXPECT_TRUE(EngBitBlt(target.surface(), nullptr, nullptr, clip->get(), nullptr, &all, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
    EXPECT_TRUE(EngFillPath(target.surface(), round.get(), clip->get(), brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(std::memcmp(before.data(), target.surface()->pvBits, before.size()), 0);
  }
}

TEST(ClipRegion, EnumerationFollowsTheDirectionAndTheLimit) {
  host::Path round = testsupport::circle_path(60, 55, 30);
  host::Clip disc = host::Clip::from_path(round.get(), false, kAll);
  std::vector<RECTL> down = enumerate(disc.get(), CD_RIGHTDOWN);
  ASSERT_GT(down.size(), 10u);
  struct Direction {
    ULONG code;
    bool up, left;
  };
  for (Direction d : {Direction{CD_RIGHTDOWN, false, false}, Direction{CD_LEFTDOWN, false, true},
                      Direction{CD_RIGHTUP, true, false}, Direction{CD_LEFTUP, true, true}}) {
    SCOPED_TRACE(d.code);
    // The batch size changes with the direction code, so each order is also fetched in differently
    // sized pieces.
    std::vector<RECTL> got = enumerate(disc.get(), d.code, 1 + d.code);
    ASSERT_EQ(got.size(), down.size());
    for (size_t i = 1; i < got.size(); ++i) {
      const RECTL &a = got[i - 1], &b = got[i];
      // Successive rectangles must step down the rows, or up for the upward codes. Within one row
      // they must step left or right as the code says.
      if (a.top != b.top) EXPECT_EQ(a.top > b.top, d.up);
      else EXPECT_EQ(a.left > b.left, d.left);
    }
  }
  EXPECT_EQ(enumerate(disc.get(), CD_ANY).size(), down.size());
  // The count, unless it passes the limit.
  EXPECT_EQ(CLIPOBJ_cEnumStart(disc.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), ULONG(down.size()));
  EXPECT_EQ(CLIPOBJ_cEnumStart(disc.get(), TRUE, CT_RECTANGLES, CD_ANY, ULONG(down.size())), ULONG(down.size()));
  EXPECT_EQ(CLIPOBJ_cEnumStart(disc.get(), TRUE, CT_RECTANGLES, CD_ANY, ULONG(down.size()) - 1), 0xFFFFFFFFu);
  // Rows of a disc are joined where they are identical: fewer rectangles than rows.
  EXPECT_LT(down.size(), 61u);
}

}  // namespace
