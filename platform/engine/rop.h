// Raster operations. A ROP3 byte is the truth table of the result over pattern, source and
// destination: bit (p << 2 | s << 1 | d) of the byte is the result for those operand bits, so
// the operands alone are the tables 0xF0, 0xCC and 0xAA. A ROP4 holds two ROP3s: the low byte
// applies where the mask bit is 1 and the high byte where it is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

constexpr uint8_t kRopPattern = 0xF0, kRopSource = 0xCC, kRopDest = 0xAA;

// Whether a ROP3 depends on an operand: flipping it changes some entry of the table.
constexpr bool rop3_uses_pattern(uint8_t r) { return ((r >> 4) ^ r) & 0x0F; }
constexpr bool rop3_uses_source(uint8_t r) { return ((r >> 2) ^ r) & 0x33; }
constexpr bool rop3_uses_dest(uint8_t r) { return ((r >> 1) ^ r) & 0x55; }

struct Rop4 {
  uint8_t fore;  // where the mask bit is 1
  uint8_t back;  // where the mask bit is 0
  constexpr explicit Rop4(uint32_t rop4) : fore(uint8_t(rop4)), back(uint8_t(rop4 >> 8)) {}
  constexpr bool uses_mask() const { return fore != back; }
  constexpr bool uses_pattern() const { return rop3_uses_pattern(fore) || rop3_uses_pattern(back); }
  constexpr bool uses_source() const { return rop3_uses_source(fore) || rop3_uses_source(back); }
  constexpr bool uses_dest() const { return rop3_uses_dest(fore) || rop3_uses_dest(back); }
};

// The ROP4 that applies one ROP3 whatever the mask: both bytes the same.
constexpr uint32_t rop4_of_rop3(uint8_t r) { return uint32_t(r) | uint32_t(r) << 8; }

// The ROP3 evaluated on whole words, by Shannon expansion on each operand in turn: the
// constant table folds every level away that does not matter, so 0xCC compiles to `s` and
// 0x5A to `p ^ d`.
template <unsigned T2, class W>
constexpr W rop_of_d(W d) {
  if constexpr (T2 == 0) return W{};
  else if constexpr (T2 == 1) return W(~d);
  else if constexpr (T2 == 2) return d;
  else return W(~W{});
}

template <unsigned T4, class W>
constexpr W rop_of_sd(W s, W d) {
  constexpr unsigned s0 = T4 & 3, s1 = T4 >> 2;
  if constexpr (s0 == s1) return rop_of_d<s0>(d);
  else return W((s & rop_of_d<s1>(d)) | (W(~s) & rop_of_d<s0>(d)));
}

template <unsigned R, class W>
constexpr W rop3_eval(W p, W s, W d) {
  constexpr unsigned p0 = R & 0xF, p1 = R >> 4;
  if constexpr (p0 == p1) return rop_of_sd<p0>(s, d);
  else return W((p & rop_of_sd<p1>(s, d)) | (W(~p) & rop_of_sd<p0>(s, d)));
}

// Plain bit-by-bit evaluation, for checks and for single values.
constexpr uint32_t rop3_eval_slow(uint8_t r, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int bit = 0; bit < 32; ++bit) {
    unsigned i = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
    out |= uint32_t((r >> i) & 1) << bit;
  }
  return out;
}

// out[i] = rop(p[i], s[i], d[i]) over n bytes; out may alias d.
using RopSpanFn = void (*)(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* p,
                           size_t n);
RopSpanFn rop_span(uint8_t rop3);

// out[i] = where m[i]: a[i], elsewhere b[i], bit by bit; out may alias a or b.
void select_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m, size_t n);

// Kernels with wider instructions are chosen at run time where the processor has them; tests
// switch them off to check the baseline kernels too.
void set_wide_kernels_enabled(bool enabled);
bool wide_kernels_active();

}  // namespace engine
