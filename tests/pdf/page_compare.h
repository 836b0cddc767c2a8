// Comparing a rendered page with a reference rendering of the same page: raw PNM pages read into
// one form, differences that survive a one-pixel dilation, and tones averaged over cells for
// 1-bit pages that screen tones their own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_test {

// A page of 8-bit samples, `channels` a pixel (1 or 3); a 1-bit page is read as 0 for black and
// 255 for white, one channel.
struct Raster {
  uint32_t width = 0, height = 0;
  int channels = 0;
  bool bilevel = false;
  std::vector<uint8_t> samples;

  uint8_t at(uint32_t x, uint32_t y, int c = 0) const {
    return samples[(size_t(y) * width + x) * size_t(channels) + size_t(c)];
  }
};

// One raw PBM (P4), PGM (P5) or PPM (P6) image of maxval 255 at the start of `bytes`; sets
// `used` to the bytes it took, so that a stream of pages is read one after another. False, with
// a reason in `error`, when the bytes are no such image.
bool parse_pnm(std::string_view bytes, Raster& out, size_t& used, std::string& error);

// Every page of a file of one or more raw PNM images; empty with `error` set when the file is
// missing or any part of it is not a whole page.
std::vector<Raster> read_pnm_pages(const std::string& path, std::string& error);

// Pixels that differ after a one-pixel dilation: a pixel counts when its value in one page has
// no match, within `tolerance` on every channel, among the 3 x 3 pixels around the same place in
// the other page (either way round). Edges that moved by one pixel, in either direction, do not
// count; a shape missing or added does. Compared over the area both pages cover.
struct Difference {
  size_t differing = 0, compared = 0;
  double fraction() const { return compared ? double(differing) / double(compared) : 0.0; }
};
Difference dilated_difference(const Raster& a, const Raster& b, int tolerance);

// The mean sample of each `cell` x `cell` square of a one-channel page, row by row (cells at the
// right and bottom edges cover what is left).
struct CellMeans {
  uint32_t columns = 0, rows = 0;
  std::vector<double> means;
};
CellMeans cell_means(const Raster& page, uint32_t cell);

// A 1-bit page against a grey reference: the tone of each cell (over the area both cover) within
// `tolerance` levels, and, in the cells where the reference has only black and white pixels (text
// and line art with no tones), the dots themselves by the dilation rule.
struct ToneComparison {
  size_t cells = 0, cells_off = 0;
  double worst = 0;  // the largest difference of a cell's tone, in levels
  Difference pure;  // dots compared in the black-and-white cells
};
ToneComparison compare_screened(const Raster& dots, const Raster& grey, uint32_t cell, double tolerance);

// The 30/59/11 grey of an RGB page (rounded), for measuring a grey reference against colour.
Raster grey_of(const Raster& rgb);

}  // namespace pdf_test
