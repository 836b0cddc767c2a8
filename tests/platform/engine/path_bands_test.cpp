// A page of filled and stroked paths drawn in bands of 64, 100 and 128 rows gives the pixels of
// the page drawn whole. Each band is a surface whose row 0 is page row `top`: the paths, clips
// and brush origins it receives are the page's moved up by `top`, as a driver hands them over.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "test_surfaces.h"

namespace {

using testsupport::Rng;

// Band heights of 64, 100 and 128 do not divide 260, so every banded render ends with a short band
// (4, 60 and 4 rows) as well as full ones.
constexpr LONG kWidth = 300, kHeight = 260;

// One drawing operation of the page, in page coordinates (28.4).
struct Figure {
  // Kind 2 marks a Bézier control point, which draw_band skips and later reads back at i - 2 and i
  // - 1, so a kind 3 entry must follow exactly two kind 2 entries.
  std::vector<std::pair<POINTFIX, int>> points;  // kind 0 move, 1 line, 3 Bézier end (after two controls)
  bool closed;
};

struct PageOp {
  std::vector<Figure> figures;
  enum Kind { Fill, Stroke, StrokeAndFill } kind;
  LINEATTRS la{};
  FLOAT_LONG style[3]{};
  MIX mix;
  FLONG mode;
  bool pattern;
  bool clipped;
  RECTL clip;
};

// Coordinates are 28.4 fixed point, 16 units to a pixel, and reach 40 pixels beyond each page
// edge, so figures cross page edges as well as band edges.
POINTFIX random_point(Rng& rng) {
  return POINTFIX{FIX(rng.range(-40 * 16, (kWidth + 40) * 16)), FIX(rng.range(-40 * 16, (kHeight + 40) * 16))};
}

std::vector<PageOp> random_page(Rng& rng) {
  std::vector<PageOp> ops;
  for (int i = 0; i < 24; ++i) {
    PageOp op;
    op.kind = PageOp::Kind(rng.range(0, 2));
    for (int f = rng.range(1, 3); f > 0; --f) {
      Figure fig;
      fig.closed = rng.chance(50);
      fig.points.push_back({random_point(rng), 0});
      for (int k = rng.range(1, 6); k > 0; --k) {
        if (rng.chance(30)) {
          fig.points.push_back({random_point(rng), 2});
          fig.points.push_back({random_point(rng), 2});
          fig.points.push_back({random_point(rng), 3});
        } else {
          fig.points.push_back({random_point(rng), 1});
        }
      }
      op.figures.push_back(fig);
    }
    op.la.fl = rng.chance(50) ? LA_GEOMETRIC : 0;
    // Widths come in half-pixel steps.
    op.la.elWidth.e = float(rng.range(1, 24)) / 2;
    op.la.iJoin = ULONG(rng.range(0, 2));
    op.la.iEndCap = ULONG(rng.range(0, 2));
    op.la.eMiterLimit = float(rng.range(1, 12));
    if (rng.chance(40)) {
      op.la.fl |= LA_STYLED | (rng.chance(30) ? LA_STARTGAP : 0);
      op.la.cstyle = ULONG(rng.range(1, 3));
      // FLOAT_LONG holds a float for geometric lines and a LONG for cosmetic ones, so each entry
      // and the style state are written in the form that op.la.fl selects; cstyle says how many of
      // the three entries are used.
      for (auto& s : op.style) {
        if (op.la.fl & LA_GEOMETRIC) s.e = float(rng.range(1, 30)) / 2;
        else s.l = rng.range(1, 12);
      }
      if (op.la.fl & LA_GEOMETRIC) op.la.elStyleState.e = float(rng.range(0, 9));
      else op.la.elStyleState.l = rng.range(0, 9);
    }
    // One list supplies the low byte of the mix and the other the second byte.
    op.mix = ULONG(rng.pick({13, 7, 9, 15, 6})) | ULONG(rng.pick({13, 11})) << 8;
    op.mode = rng.chance(50) ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    op.pattern = rng.chance(40);
    op.clipped = rng.chance(30);
    LONG l = rng.range(0, kWidth - 10), t = rng.range(0, kHeight - 10);
    // The right and bottom edges may lie past the page, so some clips are cut by the page edge.
    op.clip = {l, t, l + rng.range(5, kWidth), t + rng.range(5, kHeight)};
    ops.push_back(op);
  }
  return ops;
}

// Draws the page's operations onto a band whose row 0 is page row `top`.
void draw_band(const std::vector<PageOp>& ops, SURFOBJ* band, LONG top, SURFOBJ* pattern, SURFOBJ* pattern_mask,
               ULONG format) {
  // On 1-bit surfaces the brushes carry pixel values 0 and 1; on the other formats they carry
  // colours.
  host::Brush solid = host::Brush::solid(format == BMF_1BPP ? 0 : 0x3366CC);
  host::Brush other = host::Brush::solid(format == BMF_1BPP ? 1 : 0xC08020);
  host::Brush patterned = host::Brush::pattern(pattern, nullptr, pattern_mask);
  // The brush origin is the page point (3, 5) moved up by `top`, so patterns stay at the same page
  // place in every band.
  POINTL origin{3, 5 - top};
  for (const PageOp& op : ops) {
    host::Path p;
    for (const Figure& f : op.figures) {
      for (size_t i = 0; i < f.points.size(); ++i) {
        auto [q, kind] = f.points[i];
        q.y -= 16 * top;
        if (kind == 0) p.move_to(q);
        else if (kind == 1) p.line_to(q);
        else if (kind == 3) {
          POINTFIX c1 = f.points[i - 2].first, c2 = f.points[i - 1].first;
          c1.y -= 16 * top, c2.y -= 16 * top;
          p.bezier_to(c1, c2, q);
        }
      }
      if (f.closed) p.close_figure();
    }
    // Only y moves, since a band keeps the page's columns.
    host::Clip clip = op.clipped ? host::Clip::rect({op.clip.left, op.clip.top - top, op.clip.right, op.clip.bottom - top})
                                 : host::Clip::trivial();
    BRUSHOBJ* fill = op.pattern ? patterned.get() : solid.get();
    LINEATTRS la = op.la;
    // LINEATTRS wants a non-const style pointer; la is a fresh copy for each operation.
    la.pstyle = const_cast<FLOAT_LONG*>(op.style);
    switch (op.kind) {
      case PageOp::Fill: EngFillPath(band, p.get(), clip.get(), fill, &origin, op.mix, op.mode); break;
      case PageOp::Stroke: EngStrokePath(band, p.get(), clip.get(), nullptr, other.get(), &origin, &la, op.mix); break;
      case PageOp::StrokeAndFill:
        EngStrokeAndFillPath(band, p.get(), clip.get(), nullptr, other.get(), &la, fill, &origin, op.mix, op.mode);
        break;
    }
  }
}

std::vector<uint8_t> render(const std::vector<PageOp>& ops, LONG band_height, ULONG format, SURFOBJ* pattern,
                            SURFOBJ* pattern_mask) {
  // Rows are rounded up to whole bytes: 300 pixels at 1 bit take (300 + 7) / 8 = 38 bytes, and at
  // 24 bits 900.
  int64_t row_bytes = (int64_t(kWidth) * testsupport::bpp_of(format) + 7) / 8;
  std::vector<uint8_t> page(size_t(row_bytes * kHeight));
  // With band_height equal to kHeight this draws the page whole in a single band.
  for (LONG top = 0; top < kHeight; top += band_height) {
    LONG h = std::min(band_height, kHeight - top);
    host::Bitmap band(kWidth, h, format);
    // Both renders begin from the same 0xA5 bytes, so mixes that read the destination see equal
    // pixels.
    std::memset(band.surface()->pvBits, 0xA5, band.surface()->cjBits);
    draw_band(ops, band.surface(), top, pattern, pattern_mask, format);
    // Only row_bytes are copied from each band row, so any padding at the end of a band row is
    // left out of the page.
    for (LONG y = 0; y < h; ++y) std::memcpy(&page[size_t((top + y) * row_bytes)], band.row(y), size_t(row_bytes));
  }
  return page;
}

TEST(PathBands, BandsGiveThePixelsOfTheWholePage) {
  for (ULONG format : {BMF_24BPP, BMF_1BPP}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      // The format is mixed into the seed, so each format draws different pages.
      Rng rng(seed * 977 + format);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", format " + std::to_string(format));
      host::Bitmap pattern = testsupport::random_bitmap(rng, 7, 5, format);
      host::Bitmap pattern_mask = testsupport::random_bitmap(rng, 7, 5, BMF_1BPP);
      std::vector<PageOp> ops = random_page(rng);
      std::vector<uint8_t> whole = render(ops, kHeight, format, pattern.surface(), pattern_mask.surface());
      for (LONG band_height : {64, 100, 128}) {
        SCOPED_TRACE("bands of " + std::to_string(band_height));
        std::vector<uint8_t> banded = render(ops, band_height, format, pattern.surface(), pattern_mask.surface());
        ASSERT_EQ(banded.size(), whole.size());
        size_t first = 0;
        while (first < whole.size() && banded[first] == whole[first]) ++first;
        EXPECT_EQ(first, whole.size()) << "first differing byte at page row "
                                       << first / ((kWidth * testsupport::bpp_of(format) + 7) / 8);
      }
    }
  }
}

}  // namespace
