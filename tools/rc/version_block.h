// The binary VS_VERSIONINFO tree: nodes of length, value length, type, UTF-16 key and value,
// each part aligned to four bytes, children after the value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win_rc {

struct VersionNode {
  std::u16string key;
  bool text = false;             // a text value counts UTF-16 units, a binary one bytes
  std::vector<uint8_t> value;    // for text: UTF-16 units with the terminator
  uint16_t value_length = 0;     // as written into the node
  std::vector<VersionNode> children;
};

std::vector<uint8_t> serialise(const VersionNode& node);

}  // namespace win_rc
