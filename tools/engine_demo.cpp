// A demonstration page drawn only through the engine's bit-block transfers: a colour picture
// translated from a 32-bit source, pattern brushes under several raster operations, a copy
// through a 1-bit mask, a grey picture through a palette and fills under a complex clip. It
// writes the page as a 24-bit PNG; the page renderer takes its place once MORVANE draws pages.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "png_writer.h"

namespace {

constexpr LONG kWidth = 1240, kHeight = 1754;  // A4 at 150 dots per inch

// A hue sweep across, darkening downwards, as 32-bit pixels with blue in the low byte.
host::Bitmap colour_picture(LONG w, LONG h) {
  host::Bitmap bm(w, h, BMF_32BPP);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      double hue = 6.0 * x / w, v = 1.0 - 0.7 * y / h;
      double f = hue - std::floor(hue);
      double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
      const double* c = rgb[int(hue) % 6];
      uint32_t px = uint32_t(c[2] * v * 255) | uint32_t(c[1] * v * 255) << 8 | uint32_t(c[0] * v * 255) << 16;
      std::memcpy(bm.row(y) + 4 * x, &px, 4);
    }
  return bm;
}

host::Bitmap disc_mask(LONG size) {
  host::Bitmap bm(size, size, BMF_1BPP);
  double r = size / 2.0;
  for (LONG y = 0; y < size; ++y)
    for (LONG x = 0; x < size; ++x)
      if (std::hypot(x + 0.5 - r, y + 0.5 - r) < r) bm.row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
  return bm;
}

host::Bitmap radial_grey(LONG size) {
  host::Bitmap bm(size, size, BMF_8BPP);
  for (LONG y = 0; y < size; ++y)
    for (LONG x = 0; x < size; ++x)
      bm.row(y)[x] = uint8_t(std::min(255.0, 255.0 * std::hypot(x - size / 2.0, y - size / 2.0) / (size / 1.5)));
  return bm;
}

bool blt(SURFOBJ* page, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL r, POINTL at,
         BRUSHOBJ* brush, ROP4 rop) {
  POINTL origin{0, 0}, mask_at{0, 0};
  return EngBitBlt(page, src, mask, clip, xlate, &r, &at, &mask_at, brush, &origin, rop) != FALSE;
}

bool copy(SURFOBJ* page, SURFOBJ* src, XLATEOBJ* xlate, RECTL r, POINTL at) {
  return EngCopyBits(page, src, nullptr, xlate, &r, &at) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "engine_demo.png";
  host::Bitmap page(kWidth, kHeight, BMF_24BPP);
  if (!page) {
    std::fprintf(stderr, "engine_demo: cannot create the page surface\n");
    return 1;
  }
  SURFOBJ* so = page.surface();
  bool ok = true;
  auto fill = [&](RECTL r, ULONG rgb, CLIPOBJ* clip = nullptr) {
    host::Brush b = host::Brush::solid_colour(rgb, BMF_24BPP);
    ok &= blt(so, nullptr, nullptr, clip, nullptr, r, {0, 0}, b.get(), 0xF0F0);
  };
  fill({0, 0, kWidth, kHeight}, 0xFFFFFF);

  // The colour picture, translated from blue-first 32-bit pixels.
  host::Bitmap picture = colour_picture(1000, 300);
  host::Xlate bgr = host::Xlate::bgr(host::TargetKind::Rgb);
  ok &= copy(so, picture.surface(), bgr.get(), {120, 80, 1120, 380}, {0, 0});

  // Pattern brushes: an 8 x 8 hatch in two colours under six raster operations, each box
  // half over the picture's colours so the operations that read the target show it.
  host::Bitmap hatch(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) hatch.row(y)[0] = uint8_t(0x81 >> (y % 8) | 0x81 << (y % 8)) | (y == 0 ? 0xFF : 0);
  host::Xlate hatch_colours = host::Xlate::indexed({0x803010, 0xA0F0FF}, host::TargetKind::Rgb);
  host::Brush pattern = host::Brush::pattern(hatch.surface(), hatch_colours.get(), hatch.surface());
  const ROP4 rops[] = {0xF0F0, 0x5A5A, 0xA0A0, 0xFAFA, 0x0F0F, 0xAAF0};
  for (int i = 0; i < 6; ++i) {
    LONG left = 120 + i * 170;
    ok &= copy(so, picture.surface(), bgr.get(), {left, 440, left + 150, 500}, {i * 160, 100});
    ok &= blt(so, nullptr, nullptr, nullptr, nullptr, {left, 440, left + 150, 590}, {0, 0}, pattern.get(), rops[i]);
  }

  // The picture through a disc-shaped 1-bit mask: source where the mask is set, page elsewhere.
  host::Bitmap disc = disc_mask(400);
  ok &= blt(so, picture.surface(), disc.surface(), nullptr, bgr.get(), {120, 660, 520, 960}, {300, 0},
            nullptr, 0xAACC);

  // A grey picture through a 256-entry palette that tints it.
  host::Bitmap grey = radial_grey(400);
  std::vector<ULONG> tint(256);
  for (ULONG g = 0; g < 256; ++g) tint[g] = g | (g * 3 / 4) << 8 | (g / 2) << 16;
  host::Xlate tinted = host::Xlate::indexed(tint, host::TargetKind::Rgb);
  ok &= copy(so, grey.surface(), tinted.get(), {620, 610, 1020, 1010}, {0, 0});

  // Fills under a complex clip of stripes.
  std::vector<RECTL> stripes;
  for (LONG k = 0; k < 12; ++k) stripes.push_back({120 + k * 85, 1080, 160 + k * 85, 1600});
  stripes.push_back({120, 1300, 1120, 1340});
  host::Clip clip = host::Clip::complex(stripes);
  fill({100, 1060, 1140, 1620}, RGB(32, 80, 192), clip.get());

  PngWriter png(out, kWidth, kHeight, PngWriter::Kind::Rgb, 150);
  for (LONG y = 0; y < kHeight && png.ok(); ++y) png.write_row(page.row(y));
  if (!ok || !png.finish()) {
    std::fprintf(stderr, "engine_demo: %s\n", ok ? "cannot write the PNG file" : "a transfer failed");
    return 1;
  }
  return 0;
}
