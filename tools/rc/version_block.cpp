#include "version_block.h"

#include <stdexcept>

namespace win_rc {
namespace {

void put_word(std::vector<uint8_t>& out, uint16_t w) {
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(w >> 8));
}

void pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

// The node's length runs to the end of its last child; the padding after it belongs to the
// parent, which aligns every child.
std::vector<uint8_t> serialise(const VersionNode& node) {
  std::vector<uint8_t> out;
  put_word(out, 0);
  put_word(out, node.value_length);
  put_word(out, node.text ? 1 : 0);
  for (char16_t c : node.key) put_word(out, uint16_t(c));
  put_word(out, 0);
  pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    pad4(out);
    std::vector<uint8_t> bytes = serialise(child);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  if (out.size() > 0xFFFF) throw std::length_error("version block over 64 KiB");
  out[0] = uint8_t(out.size());
  out[1] = uint8_t(out.size() >> 8);
  return out;
}

}  // namespace win_rc
