// A page drawn as one band and as two bands must come out identical: the screen of images,
// the phase of pattern tiles and the screen of stretched images (mirrored and clipped ones
// too) all follow the page.
#include <random>

#include "platform/testing/call_log.h"
#include "transfer_test_support.h"

namespace {

constexpr LONG PageWidth = 64, PageHeight = 48;
const std::vector<uint8_t> Diagonal = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

class BandSeam : public transfer_test::TransferTest {
 protected:
  BandSeam()
      : photo_(40, 30, BMF_24BPP),
        small_(16, 16, BMF_24BPP),
        pattern_(8, 8, BMF_1BPP),
        record_(transfer_test::PatternRecord::one_bit(8, 8, Diagonal, 0x303030, 0xE0E0E0)),
        xlate_(host::Xlate::bgr(host::target_kind_for(BMF_1BPP))),
        pattern_xlate_(host::Xlate::indexed({0x303030, 0xE0E0E0}, host::target_kind_for(BMF_1BPP))) {
    std::mt19937 rng(31337);
    render_test::fill_random(photo_, rng);
    render_test::fill_random(small_, rng);
    for (LONG y = 0; y < 8; ++y) pattern_.row(y)[0] = Diagonal[y];
  }

  // Draws the page's three objects onto a band whose top row is page row `top`.
  void draw_band(const host::Bitmap& band, LONG top) {
    ctx_.info.bandOrigin = POINTL{0, top};
    ctx_.info.patternOffset = POINTL{0, top};
    ctx_.info.patternSplit = 1;
    ctx_.info.graphicsResolution = 300;
    SURFOBJ* so = band.surface();
    RECTL photo_rect{3, 5 - top, 43, 35 - top};
    POINTL from{0, 0};
    ASSERT_TRUE(KoRipBitBlt(&ctx_, so, photo_.surface(), nullptr, nullptr, xlate_.get(), &photo_rect,
                            &from, nullptr, nullptr, nullptr, 0xCCCC));
    host::Brush brush = host::Brush::pattern(pattern_.surface(), pattern_xlate_.get(), nullptr, so,
                                             transfer_test::realise_from_record, &record_);
    RECTL fill_rect{20, 10 - top, 60, 44 - top};
    ASSERT_TRUE(KoRipBitBlt(&ctx_, so, nullptr, nullptr, nullptr, nullptr, &fill_rect, nullptr,
                            nullptr, brush.get(), nullptr, 0xF0F0));
    RECTL dest{1, 14 - top, 33, 46 - top}, src{0, 0, 16, 16};
    ASSERT_TRUE(KoRipStretchBlt(&ctx_, so, small_.surface(), nullptr, nullptr, xlate_.get(), nullptr,
                                nullptr, &dest, &src, nullptr, HALFTONE));
    // Mirrored both ways, reaching past the page's left edge, through a clip of two bars.
    host::Clip bars = host::Clip::complex({RECTL{0, 2 - top, 30, 20 - top}, RECTL{36, 25 - top, 64, 40 - top}});
    RECTL mirrored{62, 44 - top, -5, 8 - top};
    ASSERT_TRUE(KoRipStretchBlt(&ctx_, so, small_.surface(), nullptr, bars.get(), xlate_.get(), nullptr,
                                nullptr, &mirrored, &src, nullptr, HALFTONE));
    EXPECT_EQ(ctx_.info.patternSplit, 1);  // the module's own paths drew everything
  }

  host::Bitmap photo_, small_, pattern_;
  transfer_test::PatternRecord record_;
  host::Xlate xlate_, pattern_xlate_;
};

TEST_F(BandSeam, TwoBandsGiveTheSamePageAsOne) {
  host::Bitmap page(PageWidth, PageHeight, BMF_1BPP);
  draw_band(page, 0);
  for (LONG split : {24, 13}) {
    SCOPED_TRACE(split);
    host::Bitmap upper(PageWidth, split, BMF_1BPP), lower(PageWidth, PageHeight - split, BMF_1BPP);
    draw_band(upper, 0);
    draw_band(lower, split);
    EXPECT_TRUE(transfer_test::same_pixels(upper, page, PageWidth / 8, split));
    EXPECT_TRUE(transfer_test::same_pixels(lower, page, PageWidth / 8, PageHeight - split, split));
  }
  // The page is not trivially uniform: the objects put both dots and paper on it.
  int dots = 0;
  for (LONG y = 0; y < PageHeight; ++y)
    for (LONG x = 0; x < PageWidth; ++x) dots += !render_test::bit_at(page, x, y);
  EXPECT_GT(dots, 200);
  EXPECT_LT(dots, PageWidth * PageHeight - 200);
}

}  // namespace
