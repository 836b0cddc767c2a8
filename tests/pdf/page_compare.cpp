/*
 * Reads raw PNM pages into one `Raster` form and measures how far two renderings of a page differ.
 * `read_pnm_pages` calls `parse_pnm` over a file's bytes again and again, each call giving back
 * how many bytes it took, until the bytes are used up. `dilated_difference` and `compare_screened`
 * both rest on `matched_nearby`, which looks for a pixel's value within one pixel of the same
 * place in the other page. `compare_screened` first crops both pages to the area they share, then
 * compares cell tones from `cell_means`, and applies the dilation rule only in cells where the
 * grey reference is purely black and white.
 */
#include "tests/pdf/page_compare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace pdf_test {

namespace {

// The next header field: blanks and `#` comments skipped, digits or the magic read.
bool header_token(std::string_view bytes, size_t& pos, std::string& token) {
  // Blanks and comments are skipped in turns, since a comment may follow blanks and more blanks
  // may follow the comment; an empty token means the bytes ran out.
  for (;;) {
    while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    if (pos < bytes.size() && bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  size_t start = pos;
  while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
  token.assign(bytes.substr(start, pos - start));
  return !token.empty();
}

// At most six digits, so 999999 is the largest value and `strtoul` cannot overflow a `uint32_t`;
// signs and any other character are refused.
bool header_number(std::string_view bytes, size_t& pos, uint32_t& value) {
  std::string token;
  if (!header_token(bytes, pos, token) || token.size() > 6 ||
      !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = uint32_t(std::strtoul(token.c_str(), nullptr, 10));
  return true;
}

// True when `value` at (x, y) of one page has a match within `tolerance` on every channel among
// the 3 x 3 pixels of `other` around (x, y).
bool matched_nearby(const Raster& page, uint32_t x, uint32_t y, const Raster& other, int tolerance) {
  // The window is clamped to the page edges, so at x = 0 only columns 0 and 1 are searched.
  const uint32_t x0 = x ? x - 1 : 0, y0 = y ? y - 1 : 0;
  const uint32_t x1 = std::min(x + 1, other.width - 1), y1 = std::min(y + 1, other.height - 1);
  for (uint32_t ny = y0; ny <= y1; ++ny)
    for (uint32_t nx = x0; nx <= x1; ++nx) {
      bool all = true;
      for (int c = 0; c < page.channels && all; ++c)
        all = std::abs(int(page.at(x, y, c)) - int(other.at(nx, ny, c))) <= tolerance;
      if (all) return true;
    }
  return false;
}

// Both directions are checked: a shape only in `b` has no match in `a`, even though every pixel of
// `a` finds a match in `b`.
bool differs_after_dilation(const Raster& a, const Raster& b, uint32_t x, uint32_t y, int tolerance) {
  return !matched_nearby(a, x, y, b, tolerance) || !matched_nearby(b, x, y, a, tolerance);
}

}  // namespace

bool parse_pnm(std::string_view bytes, Raster& out, size_t& used, std::string& error) {
  size_t pos = 0;
  std::string magic;
  uint32_t max = 255;
  if (!header_token(bytes, pos, magic) || (magic != "P4" && magic != "P5" && magic != "P6")) {
    error = "not a raw PBM, PGM or PPM image";
    return false;
  }
  // P4 has no maxval field; a zero size, a maxval other than 255, or no byte after the header is
  // refused.
  if (!header_number(bytes, pos, out.width) || !header_number(bytes, pos, out.height) ||
      (magic != "P4" && !header_number(bytes, pos, max)) || out.width == 0 || out.height == 0 || max != 255 ||
      pos >= bytes.size()) {
    error = "bad " + magic + " header";
    return false;
  }
  // Exactly one blank is skipped, so a first sample whose byte looks like a blank is still read as
  // data.
  ++pos;  // the one blank after the header
  out.bilevel = magic == "P4";
  out.channels = magic == "P6" ? 3 : 1;
  // For example, a 10-wide P4 row takes 2 bytes and a 10-wide P6 row takes 30.
  const size_t row = out.bilevel ? (size_t(out.width) + 7) / 8 : size_t(out.width) * size_t(out.channels);
  if (bytes.size() - pos < row * out.height) {
    error = magic + " image cut short";
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
  if (out.bilevel) {
    out.samples.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
      for (uint32_t x = 0; x < out.width; ++x)
        out.samples[size_t(y) * out.width + x] = (data[y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  } else {
    out.samples.assign(data, data + row * out.height);
  }
  used = pos + row * out.height;
  return true;
}

std::vector<Raster> read_pnm_pages(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return {};
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Raster> pages;
  std::string_view rest(bytes);
  // Trailing bytes that are not a whole page fail the whole file, not just the last page.
  while (!rest.empty()) {
    Raster page;
    size_t used = 0;
    if (!parse_pnm(rest, page, used, error)) {
      error = path + ", page " + std::to_string(pages.size() + 1) + ": " + error;
      return {};
    }
    pages.push_back(std::move(page));
    rest.remove_prefix(used);
  }
  if (pages.empty()) error = path + " is empty";
  return pages;
}

Difference dilated_difference(const Raster& a, const Raster& b, int tolerance) {
  Difference d;
  // Pages with different channel counts count every pixel of the larger extent as differing, so
  // `fraction()` is 1.
  if (a.channels != b.channels) {
    d.differing = d.compared = size_t(std::max(a.width, b.width)) * std::max(a.height, b.height);
    return d;
  }
  const uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) d.differing += differs_after_dilation(a, b, x, y, tolerance);
  d.compared = size_t(w) * h;
  return d;
}

CellMeans cell_means(const Raster& page, uint32_t cell) {
  CellMeans m;
  // Ceiling division: a width of 10 with cells of 8 gives 2 columns, the second 2 pixels wide, so
  // no count below is ever zero.
  m.columns = (page.width + cell - 1) / cell;
  m.rows = (page.height + cell - 1) / cell;
  std::vector<double> sums(size_t(m.columns) * m.rows, 0.0), counts(sums.size(), 0.0);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const size_t i = size_t(y / cell) * m.columns + x / cell;
      sums[i] += page.at(x, y);
      counts[i] += 1;
    }
  m.means.resize(sums.size());
  for (size_t i = 0; i < sums.size(); ++i) m.means[i] = sums[i] / counts[i];
  return m;
}

ToneComparison compare_screened(const Raster& dots, const Raster& grey, uint32_t cell, double tolerance) {
  // Both cropped to the area they share, so that the cells fall on the same pixels.
  auto crop = [](const Raster& r, uint32_t w, uint32_t h) {
    // Only channel 0 is kept, so both crops are one-channel pages.
    Raster c{w, h, 1, r.bilevel, {}};
    c.samples.reserve(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) c.samples.push_back(r.at(x, y));
    return c;
  };
  const uint32_t w = std::min(dots.width, grey.width), h = std::min(dots.height, grey.height);
  const Raster a = crop(dots, w, h), b = crop(grey, w, h);
  const CellMeans ma = cell_means(a, cell), mb = cell_means(b, cell);
  ToneComparison t;
  t.cells = ma.means.size();
  for (size_t i = 0; i < t.cells; ++i) {
    const double delta = std::abs(ma.means[i] - mb.means[i]);
    t.worst = std::max(t.worst, delta);
    t.cells_off += delta > tolerance;
    // Cell index back to its top-left pixel; `ex` and `ey` stop edge cells at the crop.
    const uint32_t cx = uint32_t(i % ma.columns) * cell, cy = uint32_t(i / ma.columns) * cell;
    const uint32_t ex = std::min(cx + cell, w), ey = std::min(cy + cell, h);
    bool pure = true;
    for (uint32_t y = cy; y < ey && pure; ++y)
      for (uint32_t x = cx; x < ex && pure; ++x) pure = b.at(x, y) == 0 || b.at(x, y) == 255;
    if (!pure) continue;
    for (uint32_t y = cy; y < ey; ++y)
      for (uint32_t x = cx; x < ex; ++x) {
        // Tolerance 0: inside pure cells each dot must match a pixel of the same value within one
        // pixel.
        t.pure.differing += differs_after_dilation(a, b, x, y, 0);
        ++t.pure.compared;
      }
  }
  return t;
}

Raster grey_of(const Raster& rgb) {
  Raster g{rgb.width, rgb.height, 1, false, {}};
  g.samples.reserve(size_t(rgb.width) * rgb.height);
  // `i + 2 < size` stops before a trailing partial pixel.
  for (size_t i = 0; i + 2 < rgb.samples.size(); i += 3)
    g.samples.push_back(uint8_t((rgb.samples[i] * 30 + rgb.samples[i + 1] * 59 + rgb.samples[i + 2] * 11 + 50) / 100));
  return g;
}

}  // namespace pdf_test
