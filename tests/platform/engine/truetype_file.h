// A TrueType file read by hand, apart from FreeType and the engine: the design units per em,
// the character map (format 4, the Basic Multilingual Plane) and the advance widths of hmtx.
// The text tests check the engine's layout against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TrueTypeFile {
 public:
  explicit TrueTypeFile(const std::string& path);
  bool ok() const { return ok_; }
  int units_per_em() const { return units_per_em_; }
  uint16_t glyph_of(char16_t c) const;
  int advance_of_glyph(uint16_t glyph) const;  // design units
  int advance_of(char16_t c) const { return advance_of_glyph(glyph_of(c)); }

 private:
  uint32_t u32(size_t at) const;
  uint16_t u16(size_t at) const;
  size_t table(const char* tag, size_t& length) const;

  std::vector<uint8_t> bytes_;
  bool ok_ = false;
  int units_per_em_ = 0;
  size_t hmtx_ = 0, cmap4_ = 0;
  unsigned metrics_ = 0;
};

}  // namespace testsupport
