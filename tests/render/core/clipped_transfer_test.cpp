// ClipRectToSurface, ClippedBitBlt and OrBlitShifted: what reaches the engine, and the pixels.
#include <climits>

#include "core/clipped_transfer.h"
#include "platform/testing/call_log.h"
#include "render_test_support.h"

namespace {

using platform::testing::CallLogScope;
using render_test::byte_at;

constexpr ROP4 SourceCopy = 0xCCCC;

// An 8-bit surface whose pixel (x, y) holds x + 16 y + base, so a copied pixel tells where it
// came from.
host::Bitmap numbered(LONG width, LONG height, uint8_t base = 1) {
  host::Bitmap b(width, height, BMF_8BPP);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) b.row(y)[x] = uint8_t(base + x + 16 * y);
  return b;
}

struct ClipCase {
  const char* name;
  LONG source_width;
  RECTL rect;
  POINTL source_point;
  RECTL expected_rect;       // as passed to the engine
  POINTL expected_point;
};

TEST(ClippedBitBlt, ClipsTheRectangleAndMovesTheSourcePoint) {
  const ClipCase cases[] = {
      {"target overhang on the left", 20, {-5, 0, 10, 10}, {0, 0}, {0, 0, 10, 10}, {5, 0}},
      {"source overhang on the left", 20, {0, 0, 10, 10}, {-3, 0}, {3, 0, 10, 10}, {0, 0}},
      {"narrow source", 8, {0, 0, 10, 10}, {4, 0}, {0, 0, 4, 10}, {4, 0}},
      {"target overhang at the top", 20, {2, -4, 6, 3}, {1, 1}, {2, 0, 6, 3}, {1, 5}},
      {"beyond the target's right and bottom", 20, {12, 14, 40, 40}, {0, 0}, {12, 14, 16, 16}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap target(16, 16, BMF_8BPP), source = numbered(c.source_width, 10);
    CallLogScope log;
    EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &c.rect, &c.source_point,
                              nullptr, nullptr, SourceCopy));
    const auto calls = log.calls_of("EngBitBlt");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].target && calls[0].source);
    EXPECT_EQ(calls[0].target->left, c.expected_rect.left);
    EXPECT_EQ(calls[0].target->top, c.expected_rect.top);
    EXPECT_EQ(calls[0].target->right, c.expected_rect.right);
    EXPECT_EQ(calls[0].target->bottom, c.expected_rect.bottom);
    EXPECT_EQ(calls[0].source->left, c.expected_point.x);
    EXPECT_EQ(calls[0].source->top, c.expected_point.y);
    EXPECT_FALSE(calls[0].has_clip);
    EXPECT_FALSE(calls[0].translation);
  }
}

TEST(ClippedBitBlt, CopiesTheClippedAreaFromTheMovedSourcePoint) {
  host::Bitmap target(16, 16, BMF_8BPP), source = numbered(20, 20);
  const RECTL rect{-5, 0, 10, 10};
  const POINTL from{0, 0};
  ASSERT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &rect, &from, nullptr,
                            nullptr, SourceCopy));
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x) {
      const uint8_t expected = (x < 10 && y < 10) ? byte_at(source, x + 5, y) : 0;
      ASSERT_EQ(byte_at(target, x, y), expected) << "at " << x << "," << y;
    }
  // The caller's rectangle and point are left as they were.
  EXPECT_EQ(rect.left, -5);
  EXPECT_EQ(from.x, 0);
}

TEST(ClippedBitBlt, NothingLeftToDrawSucceedsWithoutTheEngine) {
  host::Bitmap target(16, 16, BMF_8BPP), source = numbered(16, 16);
  const RECTL right_of_target{30, 0, 40, 10}, inverted{8, 8, 4, 12}, whole{0, 0, 16, 16};
  const POINTL origin{0, 0}, past_source{16, 0};
  CallLogScope log;
  EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &right_of_target, &origin,
                            nullptr, nullptr, SourceCopy));
  EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &inverted, &origin, nullptr,
                            nullptr, SourceCopy));
  EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &whole, &past_source,
                            nullptr, nullptr, SourceCopy));
  // A source point without a source surface leaves nothing to draw.
  EXPECT_TRUE(ClippedBitBlt(target.surface(), nullptr, nullptr, &whole, &origin, nullptr, nullptr,
                            SourceCopy));
  EXPECT_TRUE(log.calls().empty());
}

TEST(ClippedBitBlt, ExtremeEdgesClipWithoutOverflow) {
  host::Bitmap target(16, 16, BMF_8BPP), source = numbered(16, 16);
  const RECTL huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  const POINTL far_left{INT_MIN + 1, 0}, origin{0, 0};
  CallLogScope log;
  // The target's overhang moves the source point by almost 2^31: far past the source.
  EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &huge, &origin, nullptr,
                            nullptr, SourceCopy));
  EXPECT_TRUE(log.calls().empty());
  // A source point far to the left moves the target's left edge out of reach.
  const RECTL near{0, 0, 16, 16};
  EXPECT_TRUE(ClippedBitBlt(target.surface(), source.surface(), nullptr, &near, &far_left, nullptr,
                            nullptr, SourceCopy));
  EXPECT_TRUE(log.calls().empty());
  // Without a source, the whole target is what is left.
  host::Brush brush = host::Brush::solid(0x42);
  EXPECT_TRUE(ClippedBitBlt(target.surface(), nullptr, nullptr, &huge, nullptr, nullptr, brush.get(), 0xF0F0));
  ASSERT_EQ(log.calls().size(), 1u);
  EXPECT_EQ(byte_at(target, 0, 0), 0x42);
  EXPECT_EQ(byte_at(target, 15, 15), 0x42);
}

TEST(ClippedBitBlt, BrushIsAlwaysAlignedAtTheOrigin) {
  host::Bitmap target(8, 8, BMF_8BPP);
  host::Brush brush = host::Brush::solid(7);
  const RECTL rect{1, 1, 5, 5};
  CallLogScope log;
  EXPECT_TRUE(ClippedBitBlt(target.surface(), nullptr, nullptr, &rect, nullptr, nullptr, brush.get(), 0xF0F0));
  const auto calls = log.calls_of("EngBitBlt");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].brush_origin.has_value());
  EXPECT_EQ(calls[0].brush_origin->x, 0);
  EXPECT_EQ(calls[0].brush_origin->y, 0);
  EXPECT_EQ(byte_at(target, 1, 1), 7);
  EXPECT_EQ(byte_at(target, 0, 0), 0);
}

// Source where the mask bit is 1, the target kept where it is 0 (ROP4 high byte destination).
constexpr ROP4 SourceThroughMask = 0xAACC;

struct MaskCase {
  const char* name;
  POINTL source_point;
  POINTL mask_point;
  LONG first_row;        // the first target row drawn
  LONG source_row;       // the source row it comes from
  LONG mask_row;         // the mask row that lets it through
};

TEST(ClippedBitBlt, SourceAndMaskStartTogether) {
  const MaskCase cases[] = {
      {"source starts lower: the mask point moves down", {0, -4}, {0, 0}, 4, 0, 4},
      {"mask starts lower: the source point moves down", {0, 0}, {0, -3}, 3, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap target(12, 12, BMF_8BPP), source = numbered(12, 12);
    // Only one mask row is open, so the target shows which mask row each target row used.
    host::Bitmap mask(12, 12, BMF_1BPP);
    for (LONG x = 0; x < 12; ++x) render_test::set_bit(mask, x, c.mask_row);
    const RECTL rect{0, 0, 10, 10};
    ASSERT_TRUE(ClippedBitBlt(target.surface(), source.surface(), mask.surface(), &rect,
                              &c.source_point, &c.mask_point, nullptr, SourceThroughMask));
    for (LONG y = 0; y < 12; ++y)
      for (LONG x = 0; x < 12; ++x) {
        const uint8_t expected = (y == c.first_row && x < 10) ? byte_at(source, x, c.source_row) : 0;
        ASSERT_EQ(byte_at(target, x, y), expected) << "at " << x << "," << y;
      }
  }
}

TEST(OrBlitShifted, WidensAMaskByItsShiftedCopy) {
  host::Bitmap target(16, 8, BMF_1BPP), source(16, 8, BMF_1BPP);
  render_test::set_bit(source, 2, 2);
  render_test::set_bit(source, 15, 7);
  render_test::set_bit(target, 0, 0);
  const RECTL all{0, 0, 16, 8};
  ASSERT_TRUE(OrBlitShifted(target.surface(), source.surface(), all, 1, 0));
  ASSERT_TRUE(OrBlitShifted(target.surface(), source.surface(), all, -3, -1));
  int set = 0;
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 16; ++x) set += render_test::bit_at(target, x, y);
  // The target's own pixel and one copy of each source pixel; the other two copies were pushed
  // off the edges.
  EXPECT_EQ(set, 3);
  EXPECT_TRUE(render_test::bit_at(target, 0, 0));
  EXPECT_TRUE(render_test::bit_at(target, 3, 2));
  EXPECT_TRUE(render_test::bit_at(target, 12, 6));   // (15, 7) moved by (-3, -1)
  EXPECT_FALSE(render_test::bit_at(target, 2, 2));
}

TEST(ClipRectToSurface, MovesEdgesAndPointTogether) {
  RECTL rect{0, 0, 10, 10};
  POINTL point{-3, -2};
  ClipRectToSurface(rect, point, SIZEL{6, 20});
  // Left and top move by the overhang; the remaining 7 columns are then cut to the 6 that the
  // surface holds from x 0.
  EXPECT_EQ(rect.left, 3);
  EXPECT_EQ(rect.top, 2);
  EXPECT_EQ(rect.right, 9);
  EXPECT_EQ(rect.bottom, 10);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);

  RECTL wide_rect{0, 0, INT_MAX, 4};
  POINTL at{INT_MIN, 0};
  ClipRectToSurface(wide_rect, at, SIZEL{8, 8});  // must not overflow
  EXPECT_GE(wide_rect.left, wide_rect.right);
}

}  // namespace
