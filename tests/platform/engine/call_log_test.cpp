// The engine call log records what pixels cannot show: the ROP4, the brush origin and whether
// a translation object was passed.
#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "platform/testing/call_log.h"

namespace {

TEST(EngineCallLog, RecordsDecisiveArgumentsWhileInScope) {
  host::Bitmap target(8, 8, BMF_8BPP), source(8, 8, BMF_8BPP);
  host::Brush brush = host::Brush::solid(3);
  host::Xlate grey = host::Xlate::indexed(std::vector<ULONG>(256, 0x808080), host::TargetKind::Grey);
  RECTL r{0, 0, 4, 4};
  POINTL at{1, 2}, origin{5, 6};
  // This call happens before any scope exists, which is why only the two calls below are expected
  // in the log.
  EngBitBlt(target.surface(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), &origin, 0xF0F0);
  {
    platform::testing::CallLogScope log;
    EngBitBlt(target.surface(), source.surface(), nullptr, nullptr, grey.get(), &r, &at, nullptr, brush.get(), &origin,
              0xB8B8);
    EngCopyBits(target.surface(), source.surface(), nullptr, nullptr, &r, &at);
    auto calls = log.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "EngBitBlt");
    EXPECT_EQ(calls[0].rop4, 0xB8B8u);
    // A translation object was passed to the first call and none to EngCopyBits, so the two
    // translation flags must differ.
    EXPECT_TRUE(calls[0].translation);
    ASSERT_TRUE(calls[0].brush_origin.has_value());
    EXPECT_EQ(calls[0].brush_origin->x, 5);
    EXPECT_EQ(calls[0].target->right, 4);
    EXPECT_TRUE(calls[0].result);
    EXPECT_EQ(log.calls_of("EngCopyBits").size(), 1u);
    EXPECT_FALSE(calls[1].translation);
  }
  // A new scope starts empty even though calls were made under the earlier one.
  platform::testing::CallLogScope later;
  EXPECT_TRUE(later.calls().empty()) << "calls outside a scope are not kept";
}

}  // namespace
