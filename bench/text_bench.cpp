// A page of 10-point text (A4 at 600 dpi, "Arial", 66 lines of about 110 characters) drawn
// band by band through EngTextOut, as the driver's side hands it over: for each band of 128
// rows, every line whose background reaches into the band is laid out relative to the band and
// drawn. The font is realised once per page, as a page renderer keeps it; its glyph cache is
// warm after the first iteration. The baseline is memcpy of the page's bytes in the band's
// format.
#include <cstring>
#include <string>
#include <vector>

#include "bench_table.h"
#include "platform/host/host.h"

namespace {

constexpr LONG kPageW = kBandWidth, kPageH = 7016;
constexpr double kEm = 10 * 600 / 72.0;
constexpr LONG kLinePitch = 100;  // 12 points
constexpr LONG kMargin = 300;

std::vector<std::u16string> page_lines() {
  const std::u16string words[] = {u"printer", u"band", u"glyph", u"engine", u"raster", u"Liberation", u"quick",
                                  u"brown",   u"fox",  u"jumps", u"over",   u"the",    u"lazy",       u"dog,",
                                  u"0123",    u"WAVE", u"(text)", u"page."};
  std::vector<std::u16string> lines;
  size_t k = 0;
  for (LONG y = kMargin; y + kLinePitch < kPageH - kMargin; y += kLinePitch) {
    std::u16string line;
    while (line.size() < 110) line += words[k++ % std::size(words)] + u" ";
    lines.push_back(line);
  }
  return lines;
}

void text_page(benchmark::State& state, ULONG format) {
  host::FontSpec spec;
  spec.em_pixels = kEm;
  host::Font font(spec);
  host::Bitmap band(kPageW, kBandHeight, format);
  if (!font || !band) {
    state.SkipWithError("no font or band");
    return;
  }
  std::vector<std::u16string> lines = page_lines();
  host::Brush black = host::Brush::solid(0);  // pixel value 0 is black on 1 and 24-bit bands
  host::Clip clip = host::Clip::trivial();
  for (auto _ : state) {
    for (LONG top = 0; top < kPageH; top += kBandHeight) {
      std::memset(band.surface()->pvBits, 0xFF, band.surface()->cjBits);
      for (size_t i = 0; i < lines.size(); ++i) {
        LONG baseline = kMargin + LONG(i) * kLinePitch + 80;
        if (baseline + 30 < top || baseline - 90 >= top + kBandHeight) continue;
        host::GlyphString s(font, lines[i], POINTL{kMargin, baseline - top});
        RECTL b = s.bounds();
        if (b.bottom <= 0 || b.top >= kBandHeight) continue;
        POINTL org{0, -top};
        EngTextOut(band.surface(), s.get(), font.get(), clip.get(), nullptr, nullptr, black.get(), nullptr, &org,
                   0x0D0D);
      }
      benchmark::ClobberMemory();
    }
  }
  set_pixels(state, double(kPageW) * kPageH);
}

void page_memcpy(benchmark::State& state, int bpp) {
  size_t bytes = size_t(kPageW) * bpp / 8 * kPageH;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kPageW) * kPageH);
}

BENCHMARK_CAPTURE(text_page, t1, BMF_1BPP)->Name("text page 10pt A4, 1-bit bands/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_memcpy, t1, 1)->Name("text page 10pt A4, 1-bit bands/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(text_page, t24, BMF_24BPP)->Name("text page 10pt A4, 24-bit bands/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_memcpy, t24, 24)->Name("text page 10pt A4, 24-bit bands/memcpy")->Unit(benchmark::kMillisecond);

}  // namespace
