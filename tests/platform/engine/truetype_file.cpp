/*
 * Reads just enough of a TrueType file, from its raw bytes, to give the units per em, format-4
 * character-to-glyph lookup and advance widths. The constructor finds head, hhea, hmtx and cmap
 * through the table directory and records their offsets. ok() is true only when a format-4 Windows
 * Unicode subtable and nonzero units per em were found. u16 and u32 return 0 for any offset past
 * the end of the bytes.
 */
#include "truetype_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

TrueTypeFile::TrueTypeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), {});
  if (bytes_.size() < 12) return;
  size_t len = 0;
  size_t head = table("head", len);
  if (!head || len < 20) return;
  // unitsPerEm sits at offset 18 of head, and numberOfHMetrics at offset 34 of hhea.
  units_per_em_ = u16(head + 18);
  size_t hhea = table("hhea", len);
  if (!hhea || len < 36) return;
  metrics_ = u16(hhea + 34);
  hmtx_ = table("hmtx", len);
  // Each long metric in hmtx is 4 bytes: the advance, then the left side bearing.
  if (!hmtx_ || len < metrics_ * 4) return;
  size_t cmap = table("cmap", len);
  if (!cmap) return;
  // The Windows Unicode subtable (platform 3, encoding 1), format 4.
  for (unsigned i = 0, n = u16(cmap + 2); i < n; ++i) {
    size_t rec = cmap + 4 + 8 * i;
    if (u16(rec) == 3 && u16(rec + 2) == 1) {
      size_t sub = cmap + u32(rec + 4);
      // If several records match, the last format-4 subtable wins.
      if (u16(sub) == 4) cmap4_ = sub;
    }
  }
  ok_ = cmap4_ != 0 && units_per_em_ > 0;
}

uint32_t TrueTypeFile::u32(size_t at) const {
  if (at + 4 > bytes_.size()) return 0;
  return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 | uint32_t(bytes_[at + 2]) << 8 | bytes_[at + 3];
}

uint16_t TrueTypeFile::u16(size_t at) const {
  if (at + 2 > bytes_.size()) return 0;
  return uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
}

// Table records are 16 bytes from offset 12: the tag, then the offset at +8 and the length at +12.
// A return of 0 means the table was not found.
size_t TrueTypeFile::table(const char* tag, size_t& length) const {
  for (unsigned i = 0, n = u16(4); i < n; ++i) {
    size_t rec = 12 + 16 * size_t(i);
    if (rec + 16 <= bytes_.size() && std::memcmp(&bytes_[rec], tag, 4) == 0) {
      length = u32(rec + 12);
      return u32(rec + 8);
    }
  }
  return 0;
}

uint16_t TrueTypeFile::glyph_of(char16_t c) const {
  unsigned segs = u16(cmap4_ + 6) / 2;
  // A 2-byte pad separates the end codes from the start codes.
  size_t ends = cmap4_ + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
  for (unsigned i = 0; i < segs; ++i) {
    if (c > u16(ends + 2 * i)) continue;
    uint16_t start = u16(starts + 2 * i);
    if (c < start) return 0;
    uint16_t delta = u16(deltas + 2 * i), range = u16(ranges + 2 * i);
    if (range == 0) return uint16_t(c + delta);
    // idRangeOffset counts from its own slot. For example, range 6 at slot s and c = start + 1
    // reads s + 6 + 2.
    uint16_t g = u16(ranges + 2 * i + range + 2 * (c - start));
    return g ? uint16_t(g + delta) : 0;
  }
  return 0;
}

int TrueTypeFile::advance_of_glyph(uint16_t glyph) const {
  // Glyphs at or past numberOfHMetrics share the last advance.
  unsigned k = glyph < metrics_ ? glyph : metrics_ - 1;  // the last advance runs on
  return u16(hmtx_ + 4 * k);
}

}  // namespace testsupport
