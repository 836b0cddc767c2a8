// Raw portable bitmaps: PBM (P4) for 1-bit pages, PGM (P5) for grey, PPM (P6) for colour.
// In PBM a set bit is black, so 1-bit rows (a set bit is white) are inverted, and the bits past
// the last pixel of a row are written as 0.
#include <string>
#include <vector>

#include "page_output.h"

namespace riprender {
namespace {

class PnmEncoder final : public RowEncoder {
 public:
  PnmEncoder(std::FILE* file, const OutputSpec& spec)
      : file_(file), kind_(spec.kind), bytes_(row_bytes(spec.kind, spec.width)) {
    std::string header = spec.kind == PixelKind::Mono ? "P4\n" : spec.kind == PixelKind::Grey ? "P5\n" : "P6\n";
    header += std::to_string(spec.width) + " " + std::to_string(spec.height) + "\n";
    if (spec.kind != PixelKind::Mono) header += "255\n";
    ok_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    if (kind_ == PixelKind::Mono) {
      inverted_.resize(bytes_);
      const unsigned spare = (8 - spec.width % 8) % 8;
      last_mask_ = uint8_t(0xFF << spare);
    }
  }

  bool ok() const { return ok_; }

  bool write_row(const uint8_t* row) override {
    if (!ok_) return false;
    if (kind_ == PixelKind::Mono) {
      for (size_t i = 0; i < bytes_; ++i) inverted_[i] = uint8_t(~row[i]);
      inverted_[bytes_ - 1] &= last_mask_;
      row = inverted_.data();
    }
    return ok_ = std::fwrite(row, 1, bytes_, file_) == bytes_;
  }

  bool finish() override { return ok_; }

 private:
  std::FILE* file_;
  PixelKind kind_;
  size_t bytes_;
  std::vector<uint8_t> inverted_;
  uint8_t last_mask_ = 0xFF;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<RowEncoder> make_pnm_encoder(std::FILE* file, const OutputSpec& spec) {
  auto encoder = std::make_unique<PnmEncoder>(file, spec);
  if (!encoder->ok()) return nullptr;
  return encoder;
}

}  // namespace riprender
