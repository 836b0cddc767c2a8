// Whole pages through the raster module: the example page in the three band formats, checked at
// probe points whose values follow from the script; on 1-bit bands tones shown as dots whose
// share of ink follows the tone; and the same pages in bands of different heights giving
// identical pixels (100 rows too, which no pattern tile or screen divides), except inside bitmap
// watermarks, whose source is cut in whole picture pixels at every band edge: there the pages
// may differ by a tile edge moved a pixel, and the test says by how much.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "imaging_session.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"
#include "render_support.h"

namespace {

using namespace riprender;
using namespace riprender_test;
namespace gp = Gdiplus;
namespace gpx = Gdiplus::DllExports;

struct FormatCase {
  BandFormat format;
  int bit_depth, colour_type;
};

const FormatCase formats[] = {{BandFormat::Mono, 1, PNG_COLOR_TYPE_GRAY},
                              {BandFormat::Grey, 8, PNG_COLOR_TYPE_GRAY},
                              {BandFormat::Rgb, 8, PNG_COLOR_TYPE_RGB}};

uint32_t grey_of(uint32_t c) { return (30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF)) / 100; }

// What a band of `format` holds for colour `c` where the engine picks the nearest level.
uint32_t solid(BandFormat format, uint32_t c) {
  switch (format) {
    case BandFormat::Mono: return grey_of(c) >= 128 ? 255 : 0;
    case BandFormat::Grey: return grey_of(c);
    default: return c;
  }
}

// Pixel (x, y) of the example photograph, read from the bitmap file itself (24-bit, bottom-up,
// rows of 1920 bytes after a 54-byte header), red in the low byte.
uint32_t photo_pixel(const std::string& bmp, long x, long y) {
  const auto* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + (541 - y) * 1920 + 3 * x;
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// The share of white pixels in a rectangle of device pixels (1-bit pages read back as 0 or 255).
double white_share(const Png& png, long left, long top, long right, long bottom) {
  size_t white = 0;
  for (long y = top; y < bottom; ++y)
    for (long x = left; x < right; ++x) white += png.rgb(x, y) != 0;
  return double(white) / double((right - left) * (bottom - top));
}

// A colour's tone on the page: the pixel on grey and colour pages; on 1-bit pages the share of
// white around (x, y), which must be the colour's grey out of 255.
void expect_tone(const Png& png, BandFormat f, long x, long y, uint32_t colour, const std::string& what) {
  if (f != BandFormat::Mono) {
    EXPECT_EQ(png.rgb(x, y), solid(f, colour)) << what;
    return;
  }
  EXPECT_NEAR(white_share(png, x - 32, y - 32, x + 32, y + 32), grey_of(colour) / 255.0, 0.01) << what;
}

class ExamplePage : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExamplePage, RendersAtA4And600DpiWithTheScriptedContent) {
  const FormatCase& c = GetParam();
  TempFolder tmp;
  PageScript script = example_page();
  script.page.format = c.format;
  ASSERT_EQ(script.page.resolution, 600);
  RenderResult r = render_page(script, options_for(tmp.file("page.png")));
  ASSERT_EQ(r.outcome, RenderOutcome::Done) << r.message;

  Png png;
  ASSERT_TRUE(read_png(tmp.file("page.png"), png));
  EXPECT_EQ(png.width, 4961u);   // 210 mm at 600 dpi
  EXPECT_EQ(png.height, 7016u);  // 297 mm
  EXPECT_EQ(png.bit_depth, c.bit_depth);
  EXPECT_EQ(png.colour_type, c.colour_type);
  EXPECT_FALSE(fs::exists(tmp.file("page.png.partial")));
  EXPECT_EQ(r.summary.bands, 55);  // 7016 rows in bands of 128
  EXPECT_GT(r.summary.bands_multi_level, 0);

  auto px = [](double mm) { return to_pixels(mm, 600); };
  const BandFormat f = c.format;
  EXPECT_EQ(png.rgb(px(5), px(5)), solid(f, 0xFFFFFF)) << "margin";
  EXPECT_EQ(png.rgb(px(105), px(13.5)), solid(f, 0)) << "black bar";
  expect_tone(png, f, px(30), px(195), 0x2020E0, "red fill");
  expect_tone(png, f, px(78), px(188), 0x40A020, "green fill");
  expect_tone(png, f, px(138), px(195), 0x808080, "grey fill");
  expect_tone(png, f, px(20), px(225), 0xC06030, "inside a clip stripe");
  EXPECT_EQ(png.rgb(px(30), px(225)), solid(f, 0xFFFFFF)) << "between clip stripes";
  // The watermark blended over the paper: white moves almost halfway toward its grey of 176; on
  // 1-bit pages the grey itself is screened.
  const uint32_t blended = 176 + (255 - 176) * 127 / 256;
  if (f == BandFormat::Mono) expect_tone(png, f, px(127), px(113.5), 0xB0B0B0, "watermark");
  else EXPECT_EQ(png.rgb(px(127), px(113.5)), blended * 0x010101 & (f == BandFormat::Grey ? 0xFF : 0xFFFFFF)) << "watermark";

  // The black-to-white gradient: column x gets 0xFFFF (x - left) / (right - left), upper byte;
  // on 1-bit pages the share of white in a strip around the column follows it.
  const long left = px(15), right = px(195);
  for (double mm : {15.0, 60.0, 105.0, 194.9}) {
    const long x = px(mm);
    const uint32_t level = uint32_t(65535 * int64_t(x - left) / (right - left)) >> 8;
    if (f != BandFormat::Mono) {
      EXPECT_EQ(png.rgb(x, px(276)), solid(f, level * 0x010101)) << "gradient at " << mm << " mm";
      continue;
    }
    const long from = std::max(left, x - 8), to = std::min(right, x + 8);
    EXPECT_NEAR(white_share(png, from, px(270), to, px(283)), level / 255.0, 0.02) << "gradient at " << mm << " mm";
  }

  // The photograph at its own size from (140, 20) mm: its pixels, reduced to the band's format.
  const std::string bmp = read_text(EXAMPLES_DIR "/fig-640x542.bmp");
  ASSERT_EQ(bmp.size(), 1040694u);
  if (f != BandFormat::Mono) {
    for (auto [x, y] : {std::pair{0L, 0L}, {320L, 271L}, {639L, 541L}, {17L, 500L}}) {
      const uint32_t want = photo_pixel(bmp, x, y);
      EXPECT_EQ(png.rgb(px(140) + x, px(20) + y), f == BandFormat::Grey ? grey_of(want) : (want ? want : 0x010101))
          << "photograph pixel " << x << ", " << y;
    }
  } else {
    // Screened: both dots and paper within the picture.
    int dots = 0;
    for (long y = 0; y < 542; ++y)
      for (long x = 0; x < 640; ++x) dots += png.rgb(px(140) + x, px(20) + y) == 0;
    EXPECT_GT(dots, 640 * 542 / 10);
    EXPECT_LT(dots, 640 * 542 * 9 / 10);
  }

  // The first pattern (pattern copy) at 600 dpi: each pattern pixel is 4 x 4 device pixels and
  // the tiles are anchored to the page, so page pixel (x, y) shows row (y mod 32) / 4, column
  // (x mod 32) / 4, whichever band it fell in.
  if (f == BandFormat::Rgb) {
    const char* rows[] = {"10000001", "01000010", "00100100", "00011000", "00011000", "00100100", "01000010", "10000001"};
    const uint32_t colours[] = {0x103080, 0xFFF0A0};
    for (long y = px(135) + 1; y < px(175); y += 37)
      for (long x = px(15) + 1; x < px(55); x += 29)
        EXPECT_EQ(png.rgb(x, y), colours[rows[(y % 32) / 4][(x % 32) / 4] - '0']) << "pattern at " << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExamplePage, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(format_name(info.param.format)); });

PageScript example_script(const char* name) {
  ScriptError error;
  auto script = parse_page_script(read_text(std::string(EXAMPLES_DIR "/") + name), EXAMPLES_DIR, error);
  EXPECT_TRUE(script) << error.text();
  return script ? *script : PageScript{};
}
PageScript tones_page() { return example_script("tones.json"); }

// The page of tones (300 dpi) on 1-bit bands: flat greys and colours become dots whose share of
// white is their grey out of 255, lighter greys lighter, black and white stay solid; the
// gradients' dots follow their ramps. On grey bands every grey stays one solid level.
TEST(TonesPage, OneBitTonesAreDotsWhoseInkFollowsTheTone) {
  TempFolder tmp;
  auto px = [](double mm) { return to_pixels(mm, 300); };
  for (BandFormat f : {BandFormat::Mono, BandFormat::Grey}) {
    PageScript script = tones_page();
    script.page.format = f;
    RenderResult r = render_page(script, options_for(tmp.file("tones.png")));
    ASSERT_EQ(r.outcome, RenderOutcome::Done) << r.message;
    Png png;
    ASSERT_TRUE(read_png(tmp.file("tones.png"), png));
    double previous = -1;
    for (int k = 0; k <= 8; ++k) {
      const uint32_t grey = std::min(255, 32 * k);
      const long left = px(5 + 10 * k) + 4, right = px(15 + 10 * k) - 4, top = px(5) + 4, bottom = px(15) - 4;
      if (f == BandFormat::Grey) {
        for (long y = top; y < bottom; y += 7)
          for (long x = left; x < right; x += 5) ASSERT_EQ(png.rgb(x, y), grey) << "grey box " << k;
        continue;
      }
      const double share = white_share(png, left, top, right, bottom);
      EXPECT_NEAR(share, grey / 255.0, 0.01) << "grey box " << k;
      if (grey == 0 || grey == 255) {
        EXPECT_EQ(share, grey / 255.0) << "grey box " << k;
      }
      EXPECT_GT(share, previous) << "grey box " << k;
      previous = share;
    }
    if (f == BandFormat::Grey) continue;
    const uint32_t colours[] = {0x2020E0, 0x40A020, 0xE04020};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(white_share(png, px(5 + 30 * k) + 4, px(20) + 4, px(35 + 30 * k) - 4, px(30) - 4), grey_of(colours[k]) / 255.0,
                  0.01)
          << "colour fill " << k;
    // The black-to-white ramp, sixteen columns at a time.
    const long left = px(5), right = px(95);
    for (long x = left; x + 16 <= right; x += 16 * 13) {
      const double level = ((65535 * int64_t(x - left) / (right - left)) >> 8) / 255.0;
      EXPECT_NEAR(white_share(png, x, px(35), x + 16, px(45)), level, 0.03) << "ramp at column " << x;
    }
    // The blend is dots and paper, not a blot.
    const double blended = white_share(png, px(40), px(60), px(90), px(76));
    EXPECT_GT(blended, 0.1);
    EXPECT_LT(blended, 0.9);
  }
}

struct BandCase {
  const char* page;
  FormatCase format;
};

class BandHeights : public ::testing::TestWithParam<BandCase> {};

PageScript band_page(const std::string& page) {
  return page == "example" ? example_page() : page == "stamps" ? example_script("stamps.json") : tones_page();
}

void without_bitmap_watermarks(PageScript& script) {
  auto& ops = script.operations;
  ops.erase(std::remove_if(ops.begin(), ops.end(), [](const Operation& op) { return op.kind == OpKind::BitmapWatermark; }),
            ops.end());
}

// The page rendered in bands of each height, in that order (0: one band for the page).
void render_in_bands(PageScript script, const std::vector<int>& heights, const TempFolder& tmp, std::vector<Png>& pages) {
  for (int band_height : heights) {
    script.page.band_height = band_height;
    const std::string out = tmp.file("band" + std::to_string(band_height) + ".png");
    RenderResult r = render_page(script, options_for(out));
    ASSERT_EQ(r.outcome, RenderOutcome::Done) << r.message;
    pages.emplace_back();
    ASSERT_TRUE(read_png(out, pages.back()));
  }
}

// Everything on the page, bitmap watermarks included: bands sample every picture at the page's
// own positions, and the pixels a module rule changes depend on the page alone.
TEST_P(BandHeights, GiveIdenticalPixels) {
  TempFolder tmp;
  const std::string page = GetParam().page;
  PageScript script = band_page(page);
  script.page.format = GetParam().format.format;
  script.page.resolution = 300;
  const std::vector<int> heights = {64, 128, 0, 100, 37};
  std::vector<Png> pages;
  render_in_bands(script, heights, tmp, pages);
  if (HasFatalFailure()) return;
  EXPECT_EQ(pages[0].width, page == "example" ? 2480u : page == "stamps" ? 1748u : 1181u);
  for (size_t i = 1; i < pages.size(); ++i) {
    ASSERT_EQ(pages[i].pixels.size(), pages[0].pixels.size());
    size_t first = 0;
    while (first < pages[0].pixels.size() && pages[i].pixels[first] == pages[0].pixels[first]) ++first;
    EXPECT_EQ(first, pages[0].pixels.size()) << "band heights 64 and " << (heights[i] == 0 ? "page" : std::to_string(heights[i]))
                                             << " differ first at row " << first / (pages[0].width * size_t(pages[0].channels));
  }
}

const BandCase band_cases[] = {{"example", formats[0]}, {"example", formats[1]}, {"example", formats[2]},
                               {"tones", formats[0]},   {"tones", formats[1]},   {"tones", formats[2]},
                               {"stamps", formats[0]},  {"stamps", formats[1]},  {"stamps", formats[2]}};

INSTANTIATE_TEST_SUITE_P(Pages, BandHeights, ::testing::ValuesIn(band_cases), [](const auto& info) {
  return std::string(info.param.page) + "_" + format_name(info.param.format.format);
});

// Where a bitmap watermark lands on the page, in device pixels: the picture's physical size (72
// dots per inch when it states none) at the watermark's scale, centred on its position, grown by
// 2 pixels.
struct PixelBox {
  long left, top, right, bottom;
};

std::vector<PixelBox> watermark_boxes(const PageScript& script) {
  ImagingSession session;
  std::vector<PixelBox> boxes;
  const double dpi = script.page.resolution;
  for (const Operation& op : script.operations) {
    if (op.kind != OpKind::BitmapWatermark) continue;
    gp::GpBitmap* picture = nullptr;
    EXPECT_EQ(gpx::GdipCreateBitmapFromFile(platform::kernel::utf8_to_utf16(op.file).c_str(), &picture), gp::Ok);
    if (picture == nullptr) continue;
    UINT width = 0, height = 0;
    float dpi_x = 0, dpi_y = 0;
    gpx::GdipGetImageWidth(picture, &width);
    gpx::GdipGetImageHeight(picture, &height);
    gpx::GdipGetImageHorizontalResolution(picture, &dpi_x);
    gpx::GdipGetImageVerticalResolution(picture, &dpi_y);
    gpx::GdipDisposeImage(picture);
    auto length = [&](UINT n, float own) {
      const double stated = own > 0 ? own : 72.0;
      return long(double(n) / stated * dpi * op.scale_percent / 100);
    };
    const long w = length(width, dpi_x), h = length(height, dpi_y);
    const long left = to_pixels(op.at.x, dpi) - w / 2, top = to_pixels(op.at.y, dpi) - h / 2;
    boxes.push_back(PixelBox{left - 2, top - 2, left + w + 2, top + h + 2});
  }
  return boxes;
}

struct WatermarkPages {
  const char* page;
  FormatCase format;
};

class BitmapWatermarkReach : public ::testing::TestWithParam<WatermarkPages> {};

// A bitmap watermark changes its own rectangle and nothing else: outside it the page with the
// watermark and the page without it are the same pixels (the lift of pure black included), in
// bands and as one band.
TEST_P(BitmapWatermarkReach, EndsAtItsRectangle) {
  PageScript script = band_page(GetParam().page);
  script.page.format = GetParam().format.format;
  script.page.resolution = 300;
  const std::vector<PixelBox> boxes = watermark_boxes(script);
  ASSERT_FALSE(boxes.empty());
  TempFolder tmp, bare_tmp;
  std::vector<Png> pages, bare;
  render_in_bands(script, {64, 0}, tmp, pages);
  without_bitmap_watermarks(script);
  render_in_bands(script, {64}, bare_tmp, bare);
  if (HasFatalFailure()) return;
  const int channels = bare[0].channels;
  for (const Png& with : pages) {
    ASSERT_EQ(with.pixels.size(), bare[0].pixels.size());
    size_t inside = 0, outside = 0;
    for (long y = 0; y < long(with.height); ++y)
      for (long x = 0; x < long(with.width); ++x) {
        if (std::memcmp(with.at(x, y), bare[0].at(x, y), size_t(channels)) == 0) continue;
        const bool in_box = std::any_of(boxes.begin(), boxes.end(), [&](const PixelBox& b) {
          return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
        });
        ++(in_box ? inside : outside);
      }
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(inside, size_t(with.width) * with.height / 1000) << "the watermarks are on the page";
  }
}

const WatermarkPages watermark_pages[] = {{"example", formats[0]}, {"example", formats[1]}, {"example", formats[2]},
                                          {"stamps", formats[0]},  {"stamps", formats[1]},  {"stamps", formats[2]}};

INSTANTIATE_TEST_SUITE_P(Pages, BitmapWatermarkReach, ::testing::ValuesIn(watermark_pages), [](const auto& info) {
  return std::string(info.param.page) + "_" + format_name(info.param.format.format);
});

// A separate bitmap watermark leaves the page as it was and goes to the marker plane: a second
// file of the page's size and format, white but for the watermark's rectangle, which holds the
// marker colour throughout (on 1-bit pages screened, nearly solid ink).
TEST(RenderPage, SeparateBitmapWatermarksGoToTheMarkerPlane) {
  for (const FormatCase& c : formats) {
    TempFolder tmp;
    const std::string body = std::string("{\"page\": {\"size\": [60, 40], \"resolution\": 300, \"band_height\": 50, \"format\": \"") +
                             format_name(c.format) + "\"},\n \"operations\": [\n" +
                             "  {\"op\": \"gradient\", \"rect\": [0, 0, 60, 40], \"from\": \"#ffffff\", \"to\": \"#4060a0\"}";
    ScriptError error;
    auto plain = parse_page_script(body + "]}", EXAMPLES_DIR, error);
    ASSERT_TRUE(plain) << error.text();
    // The seal, 240 x 240 at 150 dpi, at scale 30: 143 pixels square (144 less the rounding of
    // its resolution in pixels per metre), centred on (30, 20) mm.
    auto marked = parse_page_script(body + ",\n  {\"op\": \"bitmap_watermark\", \"file\": \"seal.png\", \"at\": [30, 20], " +
                                        "\"scale\": 30, \"merge\": \"blend\", \"separate\": true}]}",
                                    EXAMPLES_DIR, error);
    ASSERT_TRUE(marked) << error.text();
    RenderResult r = render_page(*marked, options_for(tmp.file("refused.png")));
    EXPECT_EQ(r.outcome, RenderOutcome::ScriptError) << "a marker plane needs --marker";
    EXPECT_NE(r.message.find("--marker"), std::string::npos) << r.message;

    RenderOptions o = options_for(tmp.file("page.png"));
    o.marker_output = tmp.file("marker.png");
    r = render_page(*marked, o);
    ASSERT_EQ(r.outcome, RenderOutcome::Done) << r.message;
    ASSERT_EQ(render_page(*plain, options_for(tmp.file("plain.png"))).outcome, RenderOutcome::Done);
    Png page, without, marker;
    ASSERT_TRUE(read_png(tmp.file("page.png"), page));
    ASSERT_TRUE(read_png(tmp.file("plain.png"), without));
    ASSERT_TRUE(read_png(tmp.file("marker.png"), marker));
    EXPECT_EQ(page.pixels, without.pixels) << format_name(c.format);
    ASSERT_EQ(marker.width, page.width);
    ASSERT_EQ(marker.height, page.height);
    EXPECT_EQ(marker.bit_depth, c.bit_depth);

    const long cx = to_pixels(30, 300), cy = to_pixels(20, 300);
    const long left = cx - 71, top = cy - 71, right = left + 143, bottom = top + 143;
    if (c.format == BandFormat::Mono) {
      EXPECT_LT(white_share(marker, left + 2, top + 2, right - 2, bottom - 2), 0.05);
    } else {
      const uint32_t colour = marker.rgb(cx, cy);
      EXPECT_NE(colour, solid(c.format, 0xFFFFFF));
      for (long y = top + 2; y < bottom - 2; y += 7)
        for (long x = left + 2; x < right - 2; x += 7) ASSERT_EQ(marker.rgb(x, y), colour) << x << "," << y;
    }
    EXPECT_EQ(white_share(marker, 0, 0, left - 2, long(marker.height)), 1.0);
    EXPECT_EQ(white_share(marker, right + 2, 0, long(marker.width), long(marker.height)), 1.0);
    EXPECT_EQ(white_share(marker, 0, 0, long(marker.width), top - 2), 1.0);
  }
}

TEST(RenderPage, AMissingPictureIsAScriptErrorAndWritesNothing) {
  TempFolder tmp;
  ScriptError error;
  auto script = parse_page_script(
      "{\"page\": {\"size\": [20, 20], \"resolution\": 100},\n \"operations\": [\n"
      "  {\"op\": \"fill\", \"rect\": [0, 0, 5, 5], \"colour\": \"#000000\"},\n"
      "  {\"op\": \"blend\", \"rect\": [1, 1, 9, 9], \"file\": \"absent.png\"}]}",
      tmp.path(), error);
  ASSERT_TRUE(script) << error.text();
  RenderResult r = render_page(*script, options_for(tmp.file("out.png")));
  EXPECT_EQ(r.outcome, RenderOutcome::ScriptError);
  EXPECT_NE(r.message.find("line 4: operations[1].file"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("file not found"), std::string::npos) << r.message;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(RenderPage, AModuleThatCannotBeLoadedFailsAndWritesNothing) {
  TempFolder tmp;
  PageScript script;
  script.page.width_mm = script.page.height_mm = 10;
  RenderOptions o = options_for(tmp.file("out.png"));
  o.module_path = tmp.file("no-such-module.so");
  RenderResult r = render_page(script, o);
  EXPECT_EQ(r.outcome, RenderOutcome::Failed);
  EXPECT_NE(r.message.find("cannot load the raster module"), std::string::npos) << r.message;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A grey fill on a 1-bit page needs the dither module's halftone: without the module the page
// fails rather than coming out thresholded; black and white alone need no module.
TEST(RenderPage, AOneBitPageWithGreyFillsNeedsTheDitherModule) {
  TempFolder tmp;
  ScriptError error;
  for (const char* colour : {"#808080", "#000000"}) {
    auto script = parse_page_script(std::string("{\"page\": {\"size\": [20, 20], \"resolution\": 100, \"format\": \"mono\"},\n"
                                                " \"operations\": [{\"op\": \"fill\", \"rect\": [2, 2, 18, 18], \"colour\": \"") +
                                        colour + "\"}]}",
                                    EXAMPLES_DIR, error);
    ASSERT_TRUE(script) << error.text();
    RenderOptions o = options_for(tmp.file("out.png"));
    o.dither_path = tmp.file("no-such-dither.so");
    RenderResult r = render_page(*script, o);
    if (std::string(colour) == "#000000") {
      EXPECT_EQ(r.outcome, RenderOutcome::Done) << r.message;
      continue;
    }
    EXPECT_EQ(r.outcome, RenderOutcome::Failed);
    EXPECT_NE(r.message.find("cannot load the dither module"), std::string::npos) << r.message;
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
}

// Blending at 254 dpi (10 pixels a millimetre), the picture at its own size: opaque pixels at
// full alpha replace the page, at alpha 0 they leave it as it was.
TEST(RenderPage, BlendsPicturesByTheirAlphaTimesTheScriptsAlpha) {
  TempFolder tmp;
  ScriptError error;
  auto script = parse_page_script(
      "{\"page\": {\"size\": [130, 60], \"resolution\": 254, \"band_height\": 50},\n \"operations\": [\n"
      "  {\"op\": \"fill\", \"rect\": [0, 0, 130, 60], \"colour\": \"#102030\"},\n"
      "  {\"op\": \"blend\", \"rect\": [0, 0, 64, 54.2], \"file\": \"fig-640x542.bmp\"},\n"
      "  {\"op\": \"blend\", \"rect\": [65, 0, 129, 54.2], \"file\": \"fig-640x542.bmp\", \"alpha\": 0}]}",
      EXAMPLES_DIR, error);
  ASSERT_TRUE(script) << error.text();
  RenderResult r = render_page(*script, options_for(tmp.file("out.png")));
  ASSERT_EQ(r.outcome, RenderOutcome::Done) << r.message;
  Png png;
  ASSERT_TRUE(read_png(tmp.file("out.png"), png));
  const std::string bmp = read_text(EXAMPLES_DIR "/fig-640x542.bmp");
  for (auto [x, y] : {std::pair{0L, 0L}, {320L, 271L}, {639L, 541L}, {101L, 49L}, {77L, 50L}}) {
    EXPECT_EQ(png.rgb(x, y), photo_pixel(bmp, x, y)) << x << ", " << y;
    EXPECT_EQ(png.rgb(650 + x, y), 0x302010u) << x << ", " << y;
  }
}

// The family a text operation names reaches the font: "Courier New" is drawn as Liberation
// Mono, not as the fallback face that "Arial" also gives.
TEST(RenderPage, TextIsDrawnInTheFamilyItNames) {
  TempFolder tmp;
  auto draw = [&](const std::string& family) {
    ScriptError error;
    auto script = parse_page_script(
        "{\"page\": {\"size\": [60, 12], \"resolution\": 300, \"band_height\": 40},\n \"operations\": [\n"
        "  {\"op\": \"text\", \"at\": [2, 8], \"text\": \"iiiiWWWW\", \"size\": 12, \"font\": \"" + family + "\"}]}",
        "", error);
    EXPECT_TRUE(script) << error.text();
    RenderResult r = render_page(*script, options_for(tmp.file("text.png")));
    EXPECT_EQ(r.outcome, RenderOutcome::Done) << r.message;
    Png png;
    EXPECT_TRUE(read_png(tmp.file("text.png"), png));
    return png.pixels;
  };
  const std::vector<uint8_t> courier = draw("Courier New"), mono = draw("Liberation Mono"), arial = draw("Arial");
  ASSERT_FALSE(courier.empty());
  EXPECT_TRUE(courier == mono);
  EXPECT_FALSE(courier == arial);
}

// A small page whose gradient crosses every band of 16 rows.
PageScript gradient_page(const std::string& folder) {
  ScriptError error;
  auto script = parse_page_script(
      "{\"page\": {\"size\": [20, 20], \"resolution\": 100, \"band_height\": 16},\n \"operations\": [\n"
      "  {\"op\": \"gradient\", \"rect\": [0, 0, 20, 20], \"from\": \"#000000\", \"to\": \"#ffffff\"}]}",
      folder, error);
  EXPECT_TRUE(script) << error.text();
  return script ? *script : PageScript{};
}

TEST(RenderPage, ADrawingCallFailingMidPageLeavesNoFile) {
  TempFolder tmp;
  platform::testing::FaultScope fault("EngGradientFill", 3);  // the third band's
  RenderResult r = render_page(gradient_page(tmp.path()), options_for(tmp.file("out.png")));
  EXPECT_EQ(r.outcome, RenderOutcome::Failed);
  EXPECT_EQ(r.message, "line 3: operations[0] (gradient): the raster module refused the drawing call");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(RenderPage, ABandThatCannotBeMadeFailsBeforeWriting) {
  TempFolder tmp;
  platform::testing::FaultScope fault("EngCreateBitmap", 1);
  RenderResult r = render_page(gradient_page(tmp.path()), options_for(tmp.file("out.png")));
  EXPECT_EQ(r.outcome, RenderOutcome::Failed);
  EXPECT_NE(r.message.find("cannot create a band of 79 x 16 pixels"), std::string::npos) << r.message;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(RenderPage, AnOutputThatCannotBeWrittenFails) {
  TempFolder tmp;
  PageScript script;
  script.page.width_mm = script.page.height_mm = 10;
  RenderResult r = render_page(script, options_for(tmp.file("no-such-folder/out.png")));
  EXPECT_EQ(r.outcome, RenderOutcome::Failed);
  EXPECT_NE(r.message.find("cannot write"), std::string::npos) << r.message;
}

}  // namespace
