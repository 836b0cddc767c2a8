#include "platform/engine/rop.h"

#include <array>
#include <cstring>
#include <utility>

namespace engine {

namespace {

template <unsigned R>
void rop_span_kernel(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* p,
                     size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t pw = 0, sw = 0, dw = 0;
    if constexpr (rop3_uses_pattern(R)) std::memcpy(&pw, p + i, 8);
    if constexpr (rop3_uses_source(R)) std::memcpy(&sw, s + i, 8);
    if constexpr (rop3_uses_dest(R)) std::memcpy(&dw, d + i, 8);
    uint64_t r = rop3_eval<R>(pw, sw, dw);
    std::memcpy(out + i, &r, 8);
  }
  for (; i < n; ++i) {
    uint8_t pb = rop3_uses_pattern(R) ? p[i] : 0;
    uint8_t sb = rop3_uses_source(R) ? s[i] : 0;
    uint8_t db = rop3_uses_dest(R) ? d[i] : 0;
    out[i] = rop3_eval<R>(pb, sb, db);
  }
}

template <size_t... R>
constexpr std::array<RopSpanFn, 256> make_table(std::index_sequence<R...>) {
  return {&rop_span_kernel<unsigned(R)>...};
}

constexpr std::array<RopSpanFn, 256> kRopSpans = make_table(std::make_index_sequence<256>{});

}  // namespace

RopSpanFn rop_span(uint8_t rop3) { return kRopSpans[rop3]; }

}  // namespace engine
