// libmorvane.so as the driver uses it: loaded by path, entry points looked up by name.
#include <string>

#include <win/winbase.h>

#include "core/trace_provider.h"
#include "platform/imaging/session.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "platform/trace/trace_control.h"
#include "render_test_support.h"

namespace {

using platform::testing::FaultScope;

const std::u16string ModulePath = render_test::wide(MORVANE_MODULE_PATH);
const std::u16string DitherPath = render_test::wide(DITHER_MODULE_PATH);

// The module loaded for one test and its exports.
class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(ModulePath.c_str());
    ASSERT_NE(module_, nullptr);
    init = proc<decltype(&KoRipInit)>("KoRipInit");
    reset = proc<decltype(&KoRipReset)>("KoRipReset");
    next_band = proc<decltype(&KoRipNextBand)>("KoRipNextBand");
    get_status = proc<decltype(&KoRipGetStatus)>("KoRipGetStatus");
    exit = proc<decltype(&KoRipExit)>("KoRipExit");
    draw_rect = proc<decltype(&KoRipDrawRect)>("KoRipDrawRect");
    ASSERT_TRUE(init && reset && next_band && get_status && exit && draw_rect);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  template <typename Proc>
  Proc proc(const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(module_, name));
  }

  HMODULE module_ = nullptr;
  decltype(&KoRipInit) init = nullptr;
  decltype(&KoRipReset) reset = nullptr;
  decltype(&KoRipNextBand) next_band = nullptr;
  decltype(&KoRipGetStatus) get_status = nullptr;
  decltype(&KoRipExit) exit = nullptr;
  decltype(&KoRipDrawRect) draw_rect = nullptr;
};

TEST_F(Module, ShowsOnlyItsListedExports) {
  for (const char* name : {"DllMain", "KoRipInit", "KoRipReset", "KoRipNextBand", "KoRipGetStatus",
                           "KoRipExit", "KoRipDrawRect"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // Drawing calls of later work, and the routines behind the exports, stay hidden.
  for (const char* name : {"KoRipBitBlt", "KoRipCopyBits", "KoRipStretchBlt", "KoRipTextOut",
                           "KoRipStrokePath", "CurrentDitherLibrary"})
    EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

TEST_F(Module, RegistersItsTraceProviderWhileLoaded) {
  namespace session = platform::trace::testing;
  EXPECT_EQ(session::registrations(MorvaneTraceProvider), 1);
  EXPECT_EQ(session::enable_provider(MorvaneTraceProvider, 5, 1).result, ULONG(ERROR_SUCCESS));
  EXPECT_EQ(session::send_request(MorvaneTraceProvider, WMI_REGINFO).result, ULONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(session::disable_provider(MorvaneTraceProvider).result, ULONG(ERROR_SUCCESS));
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(session::registrations(MorvaneTraceProvider), 0);
}

TEST_F(Module, JobLifecycle) {
  DITH_PARAMS block = render_test::dither_block();
  RipInfo info = render_test::record(&block);
  const size_t startups = platform::imaging::live_startups();
  RipContext* ctx = nullptr;
  ASSERT_TRUE(init(&info, &ctx, DitherPath.c_str()));
  ASSERT_NE(ctx, nullptr);
  EXPECT_NE(GetModuleHandleW(DitherPath.c_str()), nullptr);  // bound by path
  EXPECT_EQ(platform::imaging::live_startups(), startups + 1);
  ULONG status = 1;
  EXPECT_TRUE(get_status(ctx, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(next_band(ctx, &info));
  EXPECT_TRUE(reset(ctx, nullptr));
  exit(ctx);
  EXPECT_EQ(GetModuleHandleW(DitherPath.c_str()), nullptr);
  EXPECT_EQ(platform::imaging::live_startups(), startups);
  exit(nullptr);  // accepted
}

TEST_F(Module, DrawRectFillsWithColourIndexZero) {
  host::Bitmap band(20, 10, BMF_8BPP);
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x) band.row(y)[x] = 0x55;
  RECTL rect{-3, 2, 6, 5};
  EXPECT_TRUE(draw_rect(band.handle(), &rect));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x)
      ASSERT_EQ(render_test::byte_at(band, x, y), (x < 6 && y >= 2 && y < 5) ? 0 : 0x55) << x << "," << y;
  EXPECT_EQ(rect.left, -3);

  // A 1-bit band: index 0 is the band's colour, written as 0 bits.
  host::Bitmap mono(16, 4, BMF_1BPP);
  for (LONG y = 0; y < 4; ++y) mono.row(y)[0] = mono.row(y)[1] = 0xFF;
  RECTL strip{4, 1, 12, 2};
  EXPECT_TRUE(draw_rect(mono.handle(), &strip));
  EXPECT_EQ(mono.row(1)[0], 0xF0);
  EXPECT_EQ(mono.row(1)[1], 0x0F);
  EXPECT_EQ(mono.row(0)[0], 0xFF);
}

TEST_F(Module, DrawRectFailsOnlyWithoutASurfaceOrRectangle) {
  host::Bitmap band(8, 8, BMF_8BPP);
  RECTL rect{0, 0, 4, 4};
  {
    FaultScope fault("EngLockSurface", 1);
    EXPECT_FALSE(draw_rect(band.handle(), &rect));
  }
  EXPECT_FALSE(draw_rect(nullptr, &rect));
  EXPECT_FALSE(draw_rect(band.handle(), nullptr));
  // The engine refusing the fill does not change the result.
  FaultScope refused("EngBitBlt", 1);
  EXPECT_TRUE(draw_rect(band.handle(), &rect));
  EXPECT_EQ(refused.failed(), 1);
}

}  // namespace
