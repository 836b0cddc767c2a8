// The mix table: each two-operand code names an operation on pen P and destination D, which the
// ternary raster operation must compute with P = 0xF0 and D = 0xAA.
#include <gtest/gtest.h>

#include "path/mix_rop.h"

namespace {

TEST(MixToRop3, EachCodeComputesItsOperationOnPenAndDestination) {
  constexpr BYTE P = 0xF0, D = 0xAA;
  const struct { const char* name; int code; BYTE rop3; } cases[] = {
      {"black", 1, 0x00},
      {"not merge pen", 2, BYTE(~(P | D))},
      {"mask not pen", 3, BYTE(~P & D)},
      {"not copy pen", 4, BYTE(~P)},
      {"mask pen not", 5, BYTE(P & ~D)},
      {"not", 6, BYTE(~D)},
      {"xor pen", 7, BYTE(P ^ D)},
      {"not mask pen", 8, BYTE(~(P & D))},
      {"mask pen", 9, BYTE(P & D)},
      {"not xor pen", 10, BYTE(~(P ^ D))},
      {"no operation", 11, D},
      {"merge not pen", 12, BYTE(~P | D)},
      {"copy pen", 13, P},
      {"merge pen not", 14, BYTE(P | ~D)},
      {"merge pen", 15, BYTE(P | D)},
      {"white, written 0", 0, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MixToRop3[c.code], c.rop3);
    // Only the low four bits of each byte count.
    EXPECT_EQ(foreground_rop3(MIX(0xF0 | c.code)), c.rop3);
    EXPECT_EQ(background_rop3(MIX((0xF0 | c.code) << 8 | 0x0D)), c.rop3);
  }
}

}  // namespace
