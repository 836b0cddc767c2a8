/*
 * Builds one span kernel for each of the 256 ROP3 codes, plus a bit-select kernel. Each kernel
 * works through 16-byte (or 32-byte) vector blocks, then 8-byte words, then single bytes. The
 * baseline and AVX2 kernels sit in two compile-time tables indexed by the ROP3 byte. rop_span and
 * select_bytes choose between them on each call through wide_kernels_active, which needs both
 * processor support and the switch set by set_wide_kernels_enabled. An operand that a ROP3 ignores
 * is never read.
 */
#include "platform/engine/rop.h"

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace engine {

namespace {

// Sixteen and thirty-two bytes as one value, with the compiler's vector operators: SSE2 on
// baseline x86-64, AVX2 in the kernels built for it and chosen at run time.
typedef uint64_t Vec16 __attribute__((vector_size(16)));
typedef uint64_t Vec32 __attribute__((vector_size(32)));

template <unsigned R, class V>
inline __attribute__((always_inline)) void rop_block(uint8_t* out, const uint8_t* d, const uint8_t* s,
                                                     const uint8_t* p) {
  // Operands left unread stay zero, so the value handed to rop3_eval is defined even though the
  // folded expression ignores it.
  V pw{}, sw{}, dw{};
  if constexpr (rop3_uses_pattern(R)) std::memcpy(&pw, p, sizeof(V));
  if constexpr (rop3_uses_source(R)) std::memcpy(&sw, s, sizeof(V));
  // Every operand is loaded before anything is stored, so out may alias d within a block. memcpy
  // also means the pointers need no alignment.
  if constexpr (rop3_uses_dest(R)) std::memcpy(&dw, d, sizeof(V));
  V r = rop3_eval<R>(pw, sw, dw);
  std::memcpy(out, &r, sizeof(V));
}

template <unsigned R>
inline __attribute__((always_inline)) void rop_tail(uint8_t* out, const uint8_t* d, const uint8_t* s,
                                                    const uint8_t* p, size_t i, size_t n) {
  // Picks up what the vector loop left. For n = 45 in the portable kernel: two 16-byte blocks
  // reach 32, one 8-byte word reaches 40, and five single bytes finish.
  for (; i + 8 <= n; i += 8) rop_block<R, uint64_t>(out + i, d + i, s + i, p + i);
  for (; i < n; ++i) {
    uint8_t pb = rop3_uses_pattern(R) ? p[i] : 0;
    uint8_t sb = rop3_uses_source(R) ? s[i] : 0;
    uint8_t db = rop3_uses_dest(R) ? d[i] : 0;
    out[i] = rop3_eval<R>(pb, sb, db);
  }
}

template <unsigned R>
void rop_span_portable(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) rop_block<R, Vec16>(out + i, d + i, s + i, p + i);
  rop_tail<R>(out, d, s, p, i, n);
}

template <unsigned R>
__attribute__((target("avx2"))) void rop_span_avx2(uint8_t* out, const uint8_t* d, const uint8_t* s,
                                                   const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) rop_block<R, Vec32>(out + i, d + i, s + i, p + i);
  rop_tail<R>(out, d, s, p, i, n);
}

template <size_t... R>
constexpr std::array<RopSpanFn, 256> portable_table(std::index_sequence<R...>) {
  return {&rop_span_portable<unsigned(R)>...};
}
template <size_t... R>
constexpr std::array<RopSpanFn, 256> avx2_table(std::index_sequence<R...>) {
  return {&rop_span_avx2<unsigned(R)>...};
}

// Entry R is the kernel for ROP3 R. Both tables are filled at compile time.
constexpr std::array<RopSpanFn, 256> kPortable = portable_table(std::make_index_sequence<256>{});
constexpr std::array<RopSpanFn, 256> kAvx2 = avx2_table(std::make_index_sequence<256>{});

std::atomic<bool> wide_allowed{true};
// Queried once, at static initialisation.
const bool cpu_has_avx2 = __builtin_cpu_supports("avx2");

template <class V>
inline __attribute__((always_inline)) void select_block(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                        const uint8_t* m) {
  V av, bv, mv;
  std::memcpy(&av, a, sizeof(V));
  std::memcpy(&bv, b, sizeof(V));
  std::memcpy(&mv, m, sizeof(V));
  // Where a bit of m is 1 the result takes a's bit, and where it is 0 it takes b's bit.
  V r = (av & mv) | (bv & ~mv);
  std::memcpy(out, &r, sizeof(V));
}

inline __attribute__((always_inline)) void select_tail(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                       const uint8_t* m, size_t i, size_t n) {
  for (; i < n; ++i) out[i] = uint8_t((a[i] & m[i]) | (b[i] & ~m[i]));
}

void select_portable(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) select_block<Vec16>(out + i, a + i, b + i, m + i);
  select_tail(out, a, b, m, i, n);
}

__attribute__((target("avx2"))) void select_avx2(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                 const uint8_t* m, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) select_block<Vec32>(out + i, a + i, b + i, m + i);
  select_tail(out, a, b, m, i, n);
}

}  // namespace

void select_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m, size_t n) {
  (wide_kernels_active() ? select_avx2 : select_portable)(out, a, b, m, n);
}

void set_wide_kernels_enabled(bool enabled) { wide_allowed.store(enabled); }
bool wide_kernels_active() { return cpu_has_avx2 && wide_allowed.load(std::memory_order_relaxed); }

// The kernel is chosen at the time of the call. A pointer returned earlier keeps its kernel after
// set_wide_kernels_enabled changes.
RopSpanFn rop_span(uint8_t rop3) { return wide_kernels_active() ? kAvx2[rop3] : kPortable[rop3]; }

}  // namespace engine
