// The render context: the driver's record copied in, the private dither block, the dither path,
// the band status, the cached masks, the dither binding and the image library's start-ups.
#include <cstring>
#include <optional>
#include <string>

#include <win/winbase.h>

#include "core/band_masks.h"
#include "core/engine_guards.h"
#include "core/dither_library.h"
#include "platform/imaging/session.h"
#include "platform/testing/faults.h"
#include "render_test_support.h"

namespace {

using platform::testing::FaultScope;

// A context that is freed at the end of the test, whatever happens.
struct Job {
  RipContext* ctx = nullptr;
  BOOL result = FALSE;
  Job(const void* info, const std::u16string& path) {
    result = KoRipInit(static_cast<const RipInfo*>(info), &ctx, path.c_str());
  }
  ~Job() {
    if (ctx) KoRipExit(ctx);
  }
};

const std::u16string DitherPath = render_test::wide(DITHER_MODULE_PATH);
const std::u16string IncompletePath = render_test::wide(INCOMPLETE_DITHER_PATH);

bool loaded(const std::u16string& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

class Context : public ::testing::Test {
 protected:
  void TearDown() override {
    unbind_dither_library();
    EXPECT_FALSE(loaded(DitherPath));
  }
  DITH_PARAMS block_ = render_test::dither_block();
};

TEST_F(Context, RecordsOfEverySize) {
  // The caller's record sits at the start of a larger buffer of marked bytes, so a copy of
  // too many bytes shows.
  alignas(8) unsigned char buffer[200];
  std::memset(buffer, 0x5A, sizeof buffer);
  RipInfo info = render_test::record(&block_);
  info.bandOrigin = {300, 400};
  info.stretchMode = COLORONCOLOR;
  const struct {
    const char* name;
    ULONG size;
    ULONG stretch_mode;
    LONG band_origin_x;
  } cases[] = {
      {"48 bytes", 48, HALFTONE, 0},
      {"96 bytes", 96, COLORONCOLOR, 300},
      {"200 bytes", 200, COLORONCOLOR, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info.size = c.size;
    std::memcpy(buffer, &info, sizeof info);
    Job job(buffer, DitherPath);
    ASSERT_TRUE(job.result);
    const RipInfo& copy = job.ctx->info;
    EXPECT_EQ(copy.size, 96u);
    EXPECT_EQ(copy.stretchMode, c.stretch_mode);
    EXPECT_EQ(copy.bandOrigin.x, c.band_origin_x);
    EXPECT_EQ(copy.graphicsResolution, 600);
    // The dither block (offsets 32 to 43 lie inside every one of these records) is a private copy.
    ASSERT_NE(copy.ditherParams, nullptr);
    EXPECT_NE(copy.ditherParams, &block_);
    EXPECT_EQ(std::memcmp(copy.ditherParams, &block_, sizeof block_), 0);
    EXPECT_EQ(job.ctx->status, 0u);
    EXPECT_EQ(job.ctx->StampMask, nullptr);
    EXPECT_EQ(job.ctx->StrokeMask, nullptr);
  }
}

TEST_F(Context, ShortRecordsNeverLeaveHalfAPointer) {
  RipInfo info = render_test::record(&block_);
  info.size = 36;  // ends in the middle of the dither block's address
  Job job(&info, u"");
  ASSERT_TRUE(job.result);
  EXPECT_EQ(job.ctx->info.ditherParams, nullptr);
  EXPECT_EQ(job.ctx->info.stretchMode, ULONG(HALFTONE));
  // A short record later keeps the context's block; a full one replaces it.
  RipInfo full = render_test::record(&block_);
  ASSERT_TRUE(KoRipNextBand(job.ctx, &full));
  EXPECT_EQ(job.ctx->info.ditherParams, &block_);
  ASSERT_TRUE(KoRipReset(job.ctx, &info));
  EXPECT_EQ(job.ctx->info.ditherParams, &block_);
  EXPECT_EQ(job.ctx->info.size, 96u);
}

TEST_F(Context, PrivateDitherBlockLivesUntilTheDriverReplacesIt) {
  RipInfo info = render_test::record(&block_);
  for (bool next_band : {false, true}) {
    SCOPED_TRACE(next_band ? "KoRipNextBand" : "KoRipReset");
    Job job(&info, u"");
    ASSERT_TRUE(job.result);
    void* copy = job.ctx->info.ditherParams;
    EXPECT_EQ(job.ctx->ditherParamsCopy, copy);
    block_.screen = DITH_SCREEN_BAYER;  // the copy does not follow the caller's block
    EXPECT_EQ(static_cast<DITH_PARAMS*>(copy)->screen, DWORD(DITH_SCREEN_BLUE_NOISE));
    block_.screen = DITH_SCREEN_BLUE_NOISE;
    // A call without a record keeps it; a record replaces it with the caller's own block and
    // the copy is freed (the leak checker sees any copy left behind).
    ASSERT_TRUE(next_band ? KoRipNextBand(job.ctx, nullptr) : KoRipReset(job.ctx, nullptr));
    EXPECT_EQ(job.ctx->info.ditherParams, copy);
    ASSERT_TRUE(next_band ? KoRipNextBand(job.ctx, &info) : KoRipReset(job.ctx, &info));
    EXPECT_EQ(job.ctx->info.ditherParams, &block_);
    EXPECT_EQ(job.ctx->ditherParamsCopy, nullptr);
  }
  // No block, or a size without a block: nothing to copy, and nothing read.
  info.ditherParamsSize = 0;
  Job none(&info, u"");
  EXPECT_EQ(none.ctx->info.ditherParams, nullptr);
  info.ditherParamsSize = 64;
  info.ditherParams = nullptr;
  Job null_block(&info, u"");
  EXPECT_EQ(null_block.ctx->info.ditherParams, nullptr);
}

TEST_F(Context, InitFailsCleanlyWhenMemoryRunsOut) {
  RipInfo info = render_test::record(&block_);
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth == 1 ? "context" : "dither block copy");
    RipContext* untouched = reinterpret_cast<RipContext*>(&info);
    FaultScope fault("GlobalAlloc", nth);
    EXPECT_FALSE(KoRipInit(&info, &untouched, DitherPath.c_str()));
    EXPECT_EQ(untouched, reinterpret_cast<RipContext*>(&info));
    EXPECT_EQ(fault.failed(), 1);
  }
  RipContext* out = nullptr;
  EXPECT_FALSE(KoRipInit(nullptr, &out, DitherPath.c_str()));
  EXPECT_FALSE(KoRipInit(&info, nullptr, DitherPath.c_str()));
  EXPECT_FALSE(dither_library_bound());
}

TEST_F(Context, StatusAccumulatesOverBandsUntilReset) {
  RipInfo info = render_test::record();
  Job job(&info, u"");
  ULONG status = 0xFFFF;
  ASSERT_TRUE(KoRipGetStatus(job.ctx, &status));
  EXPECT_EQ(status, 0u);
  job.ctx->status |= StatusMarked;  // as a drawing call on the first band would
  ASSERT_TRUE(KoRipNextBand(job.ctx, &info));
  job.ctx->status |= StatusMultiLevel;
  ASSERT_TRUE(KoRipNextBand(job.ctx, nullptr));
  ASSERT_TRUE(KoRipGetStatus(job.ctx, &status));
  EXPECT_EQ(status, StatusMarked | StatusMultiLevel);
  ASSERT_TRUE(KoRipReset(job.ctx, nullptr));
  ASSERT_TRUE(KoRipGetStatus(job.ctx, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(KoRipGetStatus(job.ctx, nullptr));
  EXPECT_FALSE(KoRipGetStatus(nullptr, &status));
  EXPECT_FALSE(KoRipReset(nullptr, &info));
  EXPECT_FALSE(KoRipNextBand(nullptr, &info));
}

TEST_F(Context, BandMasksFollowTheBandSizeAndTheLifecycle) {
  RipInfo info = render_test::record();
  Job job(&info, u"");
  host::Bitmap small(100, 40, BMF_8BPP), large(160, 40, BMF_8BPP);
  const auto size_of = [](HBITMAP mask) {
    SurfaceLock lock(mask);
    return lock ? lock->sizlBitmap : SIZEL{-1, -1};
  };
  HBITMAP stamp = band_mask(job.ctx->StampMask, small.surface());
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(band_mask(job.ctx->StampMask, small.surface()), stamp);  // reused while the band keeps its size
  EXPECT_EQ(size_of(stamp).cx, 100);
  // A larger band on the same page: the old mask would be too small to draw through.
  ASSERT_TRUE(KoRipNextBand(job.ctx, &info));
  EXPECT_EQ(job.ctx->StampMask, stamp);
  HBITMAP grown = band_mask(job.ctx->StampMask, large.surface());
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(size_of(grown).cx, 160);
  EXPECT_EQ(size_of(grown).cy, 40);
  HBITMAP stroke = band_mask(job.ctx->StrokeMask, large.surface());
  ASSERT_NE(stroke, nullptr);
  {
    FaultScope fault("EngCreateBitmap", 1);
    EXPECT_EQ(band_mask(job.ctx->StrokeMask, small.surface()), nullptr);
    EXPECT_EQ(job.ctx->StrokeMask, nullptr);
  }
  stroke = band_mask(job.ctx->StrokeMask, large.surface());
  ASSERT_TRUE(KoRipReset(job.ctx, &info));
  EXPECT_EQ(job.ctx->StampMask, nullptr);
  EXPECT_EQ(job.ctx->StrokeMask, nullptr);
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(grown)), nullptr);  // deleted
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(stroke)), nullptr);
}

TEST_F(Context, BindsARealDitherModuleByPathOnce) {
  RipInfo info = render_test::record(&block_);
  {
    Job first(&info, DitherPath);
    ASSERT_TRUE(first.result);
    const DitherLibrary& bound = current_dither_library();
    ASSERT_NE(bound.module, nullptr);
    EXPECT_TRUE(bound.GetBrush && bound.GetTable && bound.Convert8to1 && bound.Convert8to1Ex);
    EXPECT_TRUE(loaded(DitherPath));
    EXPECT_EQ(std::u16string(first.ctx->ditherLibraryPath), DitherPath);
    // Bound already: a second job's path is stored but not loaded.
    Job second(&info, IncompletePath);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(current_dither_library().module, bound.module);
    EXPECT_FALSE(loaded(IncompletePath));
  }
  // KoRipExit released the module for all contexts.
  EXPECT_FALSE(dither_library_bound());
  EXPECT_FALSE(loaded(DitherPath));
}

TEST_F(Context, AModuleThatCannotBeBoundIsTriedAgainByTheNextInit) {
  RipInfo info = render_test::record(&block_);
  const std::u16string missing = render_test::wide(DITHER_MODULE_PATH ".missing");
  struct Attempt {
    const char* name;
    std::u16string path;
    const char* fault;
    int nth;
  } attempts[] = {
      {"missing file", missing, nullptr, 0},
      {"incomplete module", IncompletePath, nullptr, 0},
      {"last entry point not found", DitherPath, "GetProcAddress", 4},
      {"module not loaded", DitherPath, "LoadLibraryW", 1},
      {"empty path", u"", nullptr, 0},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.name);
    RipContext* ctx = nullptr;
    {
      std::optional<FaultScope> fault;
      if (a.fault) fault.emplace(a.fault, a.nth);
      ASSERT_TRUE(KoRipInit(&info, &ctx, a.path.c_str()));  // not binding is no failure of the job
    }
    EXPECT_FALSE(dither_library_bound());
    EXPECT_FALSE(loaded(a.path.empty() ? DitherPath : a.path));  // a refused module is unloaded
    // The next job tries again, with a usable path this time.
    RipContext* next = nullptr;
    ASSERT_TRUE(KoRipInit(&info, &next, DitherPath.c_str()));
    EXPECT_TRUE(dither_library_bound());
    KoRipExit(next);
    KoRipExit(ctx);
  }
}

// A path of the real module, spelled with "./" steps to reach a given length.
std::u16string padded_path(size_t length) {
  std::string path = DITHER_MODULE_PATH;
  const size_t slash = path.rfind('/');
  std::string padding;
  while (path.size() + padding.size() + 2 <= length) padding += "./";
  if (path.size() + padding.size() < length) padding += "/";  // "//" is one separator
  path.insert(slash + 1, padding);
  return render_test::wide(path.c_str());
}

TEST_F(Context, PathsOfMaxPathOrMoreAreNotBound) {
  RipInfo info = render_test::record(&block_);
  const std::u16string longest = padded_path(259), too_long = padded_path(260);
  ASSERT_EQ(longest.size(), 259u);
  ASSERT_EQ(too_long.size(), 260u);
  {
    // Cut to 259 characters it would name another file: stored empty and left unbound.
    Job job(&info, too_long);
    ASSERT_TRUE(job.result);
    EXPECT_EQ(job.ctx->ditherLibraryPath[0], 0);
    EXPECT_FALSE(dither_library_bound());
  }
  Job job(&info, longest);
  ASSERT_TRUE(job.result);
  EXPECT_EQ(std::u16string(job.ctx->ditherLibraryPath), longest);
  EXPECT_TRUE(dither_library_bound());
}

TEST_F(Context, EveryInitStartsTheImageLibraryAndEveryExitEndsIt) {
  RipInfo info = render_test::record();
  const size_t before = platform::imaging::live_startups();
  RipContext* ctx = nullptr;
  ASSERT_TRUE(KoRipInit(&info, &ctx, nullptr));
  EXPECT_EQ(platform::imaging::live_startups(), before + 1);
  EXPECT_EQ(ctx->ditherLibraryPath[0], 0);  // a null path is stored empty
  KoRipExit(ctx);
  EXPECT_EQ(platform::imaging::live_startups(), before);
  // Exit without a context still ends the start-up and unloads the dither module.
  ASSERT_TRUE(KoRipInit(&info, &ctx, DitherPath.c_str()));
  EXPECT_TRUE(loaded(DitherPath));
  KoRipExit(nullptr);
  EXPECT_EQ(platform::imaging::live_startups(), before);
  EXPECT_FALSE(dither_library_bound());
  EXPECT_FALSE(loaded(DitherPath));
  KoRipExit(ctx);
  // The image library refusing to start is no failure of the job.
  {
    FaultScope fault("GdiplusStartup", 1);
    ASSERT_TRUE(KoRipInit(&info, &ctx, nullptr));
  }
  EXPECT_EQ(platform::imaging::live_startups(), before);
  KoRipExit(ctx);
}

}  // namespace
