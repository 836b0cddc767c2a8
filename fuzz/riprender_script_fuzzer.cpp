// Page scripts from outside bytes: the reader must accept or refuse every input without a
// crash, and what it accepts must hold together (pattern sizes, palette indices, rectangles,
// lines within the text).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "page_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  riprender::ScriptError error;
  auto script = riprender::parse_page_script(text, "", error);
  const int lines = 1 + int(std::count(text.begin(), text.end(), '\n'));
  if (!script) {
    if (error.message.empty() || error.line < 0 || error.line > lines) std::abort();
    return 0;
  }
  for (const riprender::Operation& op : script->operations) {
    if (op.line < 1 || op.line > lines) std::abort();
    if (!(op.rect.left < op.rect.right && op.rect.top < op.rect.bottom) && !op.at_size) std::abort();
    if (op.kind == riprender::OpKind::Pattern) {
      if (op.pattern.size() != size_t(op.pattern_width) * size_t(op.pattern_height) || op.palette.empty()) std::abort();
      for (uint8_t index : op.pattern)
        if (index >= op.palette.size()) std::abort();
    }
  }
  return 0;
}
