// libmorvane.so as the driver uses it: loaded by path, entry points looked up by name.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <win/winbase.h>

#include "core/trace_provider.h"
#include "platform/imaging/session.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "platform/trace/trace_control.h"
#include "render_test_support.h"

namespace {

using platform::testing::FaultScope;

// The build supplies the paths as narrow macros; they are widened once to UTF-16 because
// LoadLibraryW and GetModuleHandleW take wide strings.
const std::u16string ModulePath = render_test::wide(MORVANE_MODULE_PATH);
const std::u16string DitherPath = render_test::wide(DITHER_MODULE_PATH);

// The module loaded for one test and its exports.
class Module : public ::testing::Test {
 protected:
  // Each test loads the module afresh, so a context or registration left over from one test does
  // not carry into the next. An ASSERT here ends the test before its body runs.
  void SetUp() override {
    module_ = LoadLibraryW(ModulePath.c_str());
    ASSERT_NE(module_, nullptr);
    // GetProcAddress returns null for a missing name, so the ASSERT after each group reports any
    // export that is absent.
    init = proc<decltype(&KoRipInit)>("KoRipInit");
    reset = proc<decltype(&KoRipReset)>("KoRipReset");
    next_band = proc<decltype(&KoRipNextBand)>("KoRipNextBand");
    get_status = proc<decltype(&KoRipGetStatus)>("KoRipGetStatus");
    exit = proc<decltype(&KoRipExit)>("KoRipExit");
    draw_rect = proc<decltype(&KoRipDrawRect)>("KoRipDrawRect");
    ASSERT_TRUE(init && reset && next_band && get_status && exit && draw_rect);
    stretch_blt_rop = proc<decltype(&KoRipStretchBltROP)>("KoRipStretchBltROP");
    alpha_blend = proc<decltype(&KoRipAlphaBlend)>("KoRipAlphaBlend");
    plg_blt = proc<decltype(&KoRipPlgBlt)>("KoRipPlgBlt");
    transparent_blt = proc<decltype(&KoRipTransparentBlt)>("KoRipTransparentBlt");
    gradient_fill = proc<decltype(&KoRipGradientFill)>("KoRipGradientFill");
    ASSERT_TRUE(stretch_blt_rop && alpha_blend && plg_blt && transparent_blt && gradient_fill);
  }
  // module_ may already be null because a test unloaded the module itself; in that case
  // FreeLibrary is not called a second time.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // Casts the untyped export address to the declared signature of the named function, so a wrong
  // name and type pairing would go unnoticed at compile time.
  template <typename Proc>
  Proc proc(const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(module_, name));
  }

  // Handle of the loaded module; the function pointers below are valid only while it stays loaded.
  HMODULE module_ = nullptr;
  decltype(&KoRipInit) init = nullptr;
  decltype(&KoRipReset) reset = nullptr;
  decltype(&KoRipNextBand) next_band = nullptr;
  decltype(&KoRipGetStatus) get_status = nullptr;
  decltype(&KoRipExit) exit = nullptr;
  decltype(&KoRipDrawRect) draw_rect = nullptr;
  decltype(&KoRipStretchBltROP) stretch_blt_rop = nullptr;
  decltype(&KoRipAlphaBlend) alpha_blend = nullptr;
  decltype(&KoRipPlgBlt) plg_blt = nullptr;
  decltype(&KoRipTransparentBlt) transparent_blt = nullptr;
  decltype(&KoRipGradientFill) gradient_fill = nullptr;
};

TEST_F(Module, ShowsOnlyItsListedExports) {
  // Every listed name must resolve, including those this test fixture never calls.
  for (const char* name : {"DllMain", "KoRipInit", "KoRipReset", "KoRipNextBand", "KoRipGetStatus",
                           "KoRipExit", "KoRipDrawRect", "KoRipStretchBltROP", "KoRipAlphaBlend",
                           "KoRipPlgBlt", "KoRipTransparentBlt", "KoRipGradientFill", "KoRipBitBlt",
                           "KoRipCopyBits", "KoRipStretchBlt", "KoRipStrokePath", "KoRipFillPath",
                           "KoRipStrokeAndFillPath", "KoRipTextOut"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // Drawing calls of later work, and the routines behind the exports, stay hidden.
  for (const char* name : {"current_dither_library", "SplitRop4", "PatternBrushBlt",
                           "LiftBlackPixels", "DrawPath", "FillPatternPath", "EmboldenTextOut"})
    EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

// The trace provider is registered by loading and unregistered by unloading, so the count is read
// on both sides of FreeLibrary.
TEST_F(Module, RegistersItsTraceProviderWhileLoaded) {
  namespace session = platform::trace::testing;
  EXPECT_EQ(session::registrations(kMorvaneTraceProvider), 1);
  // Enables the provider at level 5 with flag 1.
  EXPECT_EQ(session::enable_provider(kMorvaneTraceProvider, 5, 1).result, ULONG(ERROR_SUCCESS));
  // A registration-info request is answered with ERROR_INVALID_PARAMETER, while enable and disable
  // both succeed.
  EXPECT_EQ(session::send_request(kMorvaneTraceProvider, WMI_REGINFO).result, ULONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(session::disable_provider(kMorvaneTraceProvider).result, ULONG(ERROR_SUCCESS));
  FreeLibrary(module_);
  // Cleared so that TearDown does not free the module a second time.
  module_ = nullptr;
  EXPECT_EQ(session::registrations(kMorvaneTraceProvider), 0);
}

TEST_F(Module, JobLifecycle) {
  DITH_PARAMS block = render_test::dither_block();
  RipInfo info = render_test::record(&block);
  // A baseline count is taken first, so the checks below show that one context adds exactly one
  // imaging startup and that exit removes it.
  const size_t startups = platform::imaging::live_startups();
  RipContext* ctx = nullptr;
  ASSERT_TRUE(init(&info, &ctx, DitherPath.c_str()));
  ASSERT_NE(ctx, nullptr);
  // The dither module is loaded from the path passed to init, and exit unloads it again.
  EXPECT_NE(GetModuleHandleW(DitherPath.c_str()), nullptr);  // bound by path
  EXPECT_EQ(platform::imaging::live_startups(), startups + 1);
  // Preset to a non-zero value, so the 0 that follows proves that get_status wrote it.
  ULONG status = 1;
  EXPECT_TRUE(get_status(ctx, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(next_band(ctx, &info));
  EXPECT_TRUE(reset(ctx, nullptr));
  exit(ctx);
  EXPECT_EQ(GetModuleHandleW(DitherPath.c_str()), nullptr);
  EXPECT_EQ(platform::imaging::live_startups(), startups);
  // A null context is accepted by exit without a crash.
  exit(nullptr);  // accepted
}

TEST_F(Module, DrawRectFillsWithColourIndexZero) {
  host::Bitmap band(20, 10, BMF_8BPP);
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x) band.row(y)[x] = 0x55;
  // The left edge at -3 is clipped to 0; right and bottom are exclusive, so columns 0..5 and rows
  // 2..4 are filled.
  RECTL rect{-3, 2, 6, 5};
  EXPECT_TRUE(draw_rect(band.handle(), &rect));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x)
      ASSERT_EQ(render_test::byte_at(band, x, y), (x < 6 && y >= 2 && y < 5) ? 0 : 0x55) << x << "," << y;
  // The caller's rectangle keeps its values after clipping.
  EXPECT_EQ(rect.left, -3);

  // A 1-bit band: index 0 is the band's colour, written as 0 bits.
  host::Bitmap mono(16, 4, BMF_1BPP);
  // The first 16 pixels of each row are set to 1 (white), so the cleared bits can be seen.
  for (LONG y = 0; y < 4; ++y) mono.row(y)[0] = mono.row(y)[1] = 0xFF;
  RECTL strip{4, 1, 12, 2};
  EXPECT_TRUE(draw_rect(mono.handle(), &strip));
  // 1-bit pixels run from the most significant bit. Pixels 4..11 of row 1 are cleared, leaving
  // 0xF0 in the first byte (pixels 0..3 kept) and 0x0F in the second (12..15 kept).
  EXPECT_EQ(mono.row(1)[0], 0xF0);
  EXPECT_EQ(mono.row(1)[1], 0x0F);
  // Row 0 is outside the strip and keeps all its bits.
  EXPECT_EQ(mono.row(0)[0], 0xFF);
}

TEST_F(Module, DrawRectFailsOnlyWithoutASurfaceOrRectangle) {
  host::Bitmap band(8, 8, BMF_8BPP);
  RECTL rect{0, 0, 4, 4};
  {
    // The first EngLockSurface call fails, and only inside this scope.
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

// The calls handed to the engine: each is made once through the module and once on the engine
// directly, on twin targets, with the same arguments.
struct PassThrough {
  const char* name;
  std::function<BOOL(RipContext*, SURFOBJ*, SURFOBJ*)> through;
  std::function<BOOL(SURFOBJ*, SURFOBJ*)> direct;
};

class PassThroughs : public Module {
 protected:
  // The lambdas capture `this` and read brush_ and transparent_ when they run, not when cases()
  // builds them.
  std::vector<PassThrough> cases() {
    return {
        {"EngStretchBltROP",
         [this](RipContext* c, SURFOBJ* d, SURFOBJ* s) {
           // Stretches the 8x8 source into a 14x10 destination.
           RECTL rd{1, 2, 15, 12}, rs{0, 0, 8, 8};
           return stretch_blt_rop(c, d, s, nullptr, nullptr, nullptr, nullptr, nullptr, &rd, &rs, nullptr,
                                  COLORONCOLOR, brush_.get(), 0x6666);
         },
         [this](SURFOBJ* d, SURFOBJ* s) {
           RECTL rd{1, 2, 15, 12}, rs{0, 0, 8, 8};
           return EngStretchBltROP(d, s, nullptr, nullptr, nullptr, nullptr, nullptr, &rd, &rs, nullptr,
                                   COLORONCOLOR, brush_.get(), 0x6666);
         }},
        {"EngAlphaBlend",
         [this](RipContext* c, SURFOBJ* d, SURFOBJ* s) {
           RECTL rd{2, 2, 14, 10}, rs{0, 0, 8, 8};
           // A constant alpha of 100 with AlphaFormat 0, so the source's per-pixel alpha byte is
           // not used.
           BLENDOBJ blend{{AC_SRC_OVER, 0, 100, 0}};
           return alpha_blend(c, d, s, nullptr, nullptr, &rd, &rs, &blend);
         },
         [](SURFOBJ* d, SURFOBJ* s) {
           RECTL rd{2, 2, 14, 10}, rs{0, 0, 8, 8};
           BLENDOBJ blend{{AC_SRC_OVER, 0, 100, 0}};
           return EngAlphaBlend(d, s, nullptr, nullptr, &rd, &rs, &blend);
         }},
        {"EngPlgBlt",
         [this](RipContext* c, SURFOBJ* d, SURFOBJ* s) {
           // POINTFIX is 28.4 fixed point, so multiplying by 16 gives whole-pixel corners.
           POINTFIX corners[3] = {{2 * 16, 1 * 16}, {14 * 16, 3 * 16}, {1 * 16, 13 * 16}};
           RECTL rs{0, 0, 8, 8};
           return plg_blt(c, d, s, nullptr, nullptr, nullptr, nullptr, nullptr, corners, &rs, nullptr, COLORONCOLOR);
         },
         [](SURFOBJ* d, SURFOBJ* s) {
           POINTFIX corners[3] = {{2 * 16, 1 * 16}, {14 * 16, 3 * 16}, {1 * 16, 13 * 16}};
           RECTL rs{0, 0, 8, 8};
           return EngPlgBlt(d, s, nullptr, nullptr, nullptr, nullptr, nullptr, corners, &rs, nullptr, COLORONCOLOR);
         }},
        {"EngTransparentBlt",
         [this](RipContext* c, SURFOBJ* d, SURFOBJ* s) {
           RECTL rd{0, 0, 16, 16}, rs{0, 0, 8, 8};
           return transparent_blt(c, d, s, nullptr, nullptr, &rd, &rs, transparent_, 0);
         },
         [this](SURFOBJ* d, SURFOBJ* s) {
           RECTL rd{0, 0, 16, 16}, rs{0, 0, 8, 8};
           return EngTransparentBlt(d, s, nullptr, nullptr, &rd, &rs, transparent_, 0);
         }},
        {"EngGradientFill",
         [this](RipContext* c, SURFOBJ* d, SURFOBJ*) {
           // Each vertex is x, y, then 16-bit red, green, blue and alpha.
           TRIVERTEX v[2] = {{1, 1, 0xFF00, 0x1000, 0, 0}, {15, 13, 0x0800, 0xF000, 0x8000, 0}};
           // One rectangle spanning vertex 0 to vertex 1.
           GRADIENT_RECT mesh{0, 1};
           RECTL extents{0, 0, 16, 16};
           return gradient_fill(c, d, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_V);
         },
         [](SURFOBJ* d, SURFOBJ*) {
           TRIVERTEX v[2] = {{1, 1, 0xFF00, 0x1000, 0, 0}, {15, 13, 0x0800, 0xF000, 0x8000, 0}};
           GRADIENT_RECT mesh{0, 1};
           RECTL extents{0, 0, 16, 16};
           return EngGradientFill(d, nullptr, nullptr, v, 2, &mesh, 1, &extents, nullptr, GRADIENT_FILL_RECT_V);
         }},
    };
  }

  // A 24-bit band of one grey and a 32-bit source of varied colours with some alpha.
  static host::Bitmap band() {
    // 16 pixels of 3 bytes give 48 bytes per row, all set to 0x60.
    host::Bitmap b(16, 16, BMF_24BPP);
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 48; ++x) b.row(y)[x] = 0x60;
    return b;
  }
  static host::Bitmap source() {
    // The bytes vary with x and y, so neighbouring pixels and their alpha bytes differ.
    host::Bitmap b(8, 8, BMF_32BPP);
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 32; ++x) b.row(y)[x] = uint8_t(x * 29 + y * 53);
    return b;
  }
  // Compares only the 48 pixel bytes of each of the 16 rows, not any padding at the end of a row.
  static bool same_pixels(const host::Bitmap& a, const host::Bitmap& b) {
    for (LONG y = 0; y < 16; ++y)
      if (std::memcmp(a.row(y), b.row(y), 48) != 0) return false;
    return true;
  }

  host::Brush brush_ = host::Brush::solid(0x3050A0);
  ULONG transparent_ = 0;
};

TEST_F(PassThroughs, HandTheirArgumentsToTheEngineUnchanged) {
  RipInfo info = render_test::record();
  RipContext* ctx = nullptr;
  // An empty dither path; these tests only need a valid context.
  ASSERT_TRUE(init(&info, &ctx, u""));
  host::Bitmap src = source();
  // The transparent colour is taken from the first pixel of row 3 (low 24 bits), so at least that
  // pixel matches it.
  transparent_ = *reinterpret_cast<const ULONG*>(src.row(3)) & 0xFFFFFF;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Fresh bands for each case, so one case's drawing cannot reach the next.
    host::Bitmap through = band(), direct = band(), untouched = band();
    platform::testing::CallLogScope log;
    const BOOL engine_result = c.direct(direct.surface(), src.surface());
    ASSERT_TRUE(engine_result);
    // Checks that the direct call changes the band, so an export that did nothing could not match
    // it.
    ASSERT_FALSE(same_pixels(direct, untouched));  // the call draws something
    // The direct call's entries are cleared, so the count that follows sees only the calls made
    // through the module.
    log.clear();
    EXPECT_EQ(c.through(ctx, through.surface(), src.surface()), engine_result);
    EXPECT_TRUE(same_pixels(through, direct));
    EXPECT_EQ(log.calls_of(c.name).size(), 1u);
  }
  ULONG status = 1;
  ASSERT_TRUE(get_status(ctx, &status));
  EXPECT_EQ(status, 0u);  // handed on, never counted as marks of the module's own
  exit(ctx);
}

TEST_F(PassThroughs, RefuseAnInvalidContextWithoutDrawing) {
  RipInfo info = render_test::record();
  RipContext* ctx = nullptr;
  ASSERT_TRUE(init(&info, &ctx, u""));
  // The context's first field is the driver's record; its size marks the context valid.
  ULONG& size = *reinterpret_cast<ULONG*>(ctx);
  host::Bitmap src = source();
  // Sizes just below and just above 96, plus 0 and 200, must all be refused.
  for (ULONG bad_size : {0u, 95u, 97u, 200u}) {
    size = bad_size;
    for (const auto& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(bad_size));
      host::Bitmap target = band(), untouched = band();
      platform::testing::CallLogScope log;
      EXPECT_FALSE(c.through(ctx, target.surface(), src.surface()));
      EXPECT_FALSE(c.through(nullptr, target.surface(), src.surface()));
      // A refused call reaches no engine function at all.
      EXPECT_TRUE(log.calls().empty());
      EXPECT_TRUE(same_pixels(target, untouched));
    }
  }
  size = 96;
  // Reset, NextBand and GetStatus test only for a null context.
  size = 95;
  // Preset to 1 so that the 0 shows get_status still wrote the value.
  ULONG status = 1;
  EXPECT_TRUE(get_status(ctx, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(next_band(ctx, nullptr));
  EXPECT_TRUE(reset(ctx, &info));
  // Reset copies the supplied record over the first field, which brings the size back to 96.
  EXPECT_EQ(size, 96u);  // the record copied in makes it valid again
  exit(ctx);
}

}  // namespace
