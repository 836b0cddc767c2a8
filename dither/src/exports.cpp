// The module's four entry points: parameter checks, then the screening kernel.
// Nothing throws across them; a failure to build a matrix is a refused call.

#include <dither.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "screening.h"
#include "screens.h"
#include "surface_view.h"

namespace dither {
namespace {

// Defaults only matter until read_params succeeds, which sets both fields; a side of 64 is what
// DITH_MATRIX_DEFAULT selects.
struct Settings {
  Screen screen = Screen::BlueNoise;
  int side = 64;
};

// Reads a parameter block: its size first, then no more than the fields that size covers.
bool read_params(const void* params, Settings& settings) {
  if (params == nullptr) return false;
  DWORD size = 0;
  // Only the leading size word is read first, so a block shorter than 16 bytes is refused before
  // the full copy at 440 could read past it.
  std::memcpy(&size, params, sizeof size);
  if (size < sizeof(DITH_PARAMS)) return false;
  DITH_PARAMS block;
  // A larger stated size is accepted, but only the 16 bytes of version 1 are copied; anything
  // behind them is ignored.
  std::memcpy(&block, params, sizeof block);
  if (block.version != DITH_PARAMS_VERSION) return false;
  switch (block.screen) {
    case DITH_SCREEN_BLUE_NOISE: settings.screen = Screen::BlueNoise; break;
    case DITH_SCREEN_BAYER: settings.screen = Screen::Bayer; break;
    default: return false;
  }
  switch (block.matrixSize) {
    case DITH_MATRIX_DEFAULT: settings.side = 64; break;
    case 16: case 32: case 64: settings.side = static_cast<int>(block.matrixSize); break;
    default: return false;
  }
  return true;
}

// Runs an entry point's body; a failed allocation while a matrix is first built refuses the call.
template <typename Result, typename Body>
Result guarded(Result refused, Body body) {
  // screen_matrix builds each matrix on its first use, and a std::bad_alloc there becomes the
  // refused result (FALSE or null) instead of escaping the exported function.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return refused;
  }
}

// Clips [lo, hi) to [0, limit) and then to the range whose source position (x + offset) lies in
// [0, source_limit). Wide arithmetic: the caller's rectangle and origin may be any values.
void clip_span(int64_t& lo, int64_t& hi, int32_t limit, int64_t offset, int32_t source_limit) {
  // Example: lo -5, hi 100, limit 50, offset 10, source_limit 40 give lo = max(-5, 0, -10) = 0 and
  // hi = min(100, 50, 30) = 30. If hi ends up at or below lo, the span is empty.
  lo = std::max({lo, int64_t{0}, -offset});
  hi = std::min({hi, int64_t{limit}, int64_t{source_limit} - offset});
}

}  // namespace
}  // namespace dither

using namespace dither;

DITHAPI BOOL DITH_GetBrush(const void* params, BYTE grey, BYTE* bits, ULONG cjBits) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Settings settings;
    if (!read_params(params, settings) || bits == nullptr || cjBits < DITH_BRUSH_BYTES) return FALSE;
    const ThresholdMatrix& matrix = screen_matrix(settings.screen, DITH_BRUSH_SIDE);
    // Zeroing first writes the 2 padding bytes of each 4-byte row, which screen_row never touches
    // because it covers only pixels 0..15.
    std::memset(bits, 0, DITH_BRUSH_BYTES);
    const BYTE row_grey[DITH_BRUSH_SIDE] = {grey, grey, grey, grey, grey, grey, grey, grey,
                                            grey, grey, grey, grey, grey, grey, grey, grey};
    // Starting at matrix column 0 on row y gives the pattern at page phase (0, 0), and true
    // selects the band's sense, where a 0 bit is a dot.
    for (int y = 0; y < DITH_BRUSH_SIDE; ++y)
      screen_row(row_grey, bits + y * DITH_BRUSH_STRIDE, 0, DITH_BRUSH_SIDE, matrix.row(y),
                 DITH_BRUSH_SIDE, 0, true);
    return TRUE;
  });
}

DITHAPI const BYTE* DITH_GetTable(const void* params, LONG* size, BYTE, BYTE) {
  return guarded<const BYTE*>(nullptr, [&]() -> const BYTE* {
    Settings settings;
    if (!read_params(params, settings) || size == nullptr) return nullptr;
    const ThresholdMatrix& matrix = screen_matrix(settings.screen, settings.side);
    size[0] = matrix.side();
    size[1] = matrix.side();
    // The plain matrix is side x side with no extension, so both size[0] and size[1] hold the
    // side.
    return matrix.plain();
  });
}

DITHAPI BOOL DITH_Convert8to1(const void* params, struct _SURFOBJ* dst, struct _SURFOBJ* src,
                              const POINTL* phase) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Settings settings;
    ScreenJob job;
    if (!read_params(params, settings) || phase == nullptr ||
        !view_surface(dst, kFormat1bpp, job.dst) || !view_surface(src, kFormat8bpp, job.src))
      return FALSE;
    // This entry point always uses the 16 x 16 matrix, whatever matrixSize says.
    job.matrix = &screen_matrix(settings.screen, 16);
    job.x1 = std::min(job.dst.width, job.src.width);
    job.y1 = std::min(job.dst.height, job.src.height);
    // floor_mod keeps the phase in 0..15 for negative values too; for example, -3 gives 13.
    job.page_x = floor_mod(phase->x, 16);
    job.page_y = floor_mod(phase->y, 16);
    screen_rect(job);
    return TRUE;
  });
}

DITHAPI BOOL DITH_Convert8to1Ex(const void* params, struct _SURFOBJ* dst, struct _SURFOBJ* src,
                                const POINTL* phase, const POINTL* srcOrigin, BYTE sense,
                                const RECTL* rect) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Settings settings;
    ScreenJob job;
    if (!read_params(params, settings) || phase == nullptr || srcOrigin == nullptr ||
        rect == nullptr || (sense != DITH_SENSE_DOT_IS_ZERO && sense != DITH_SENSE_DOT_IS_ONE) ||
        !view_surface(dst, kFormat1bpp, job.dst) || !view_surface(src, kFormat8bpp, job.src))
      return FALSE;
    // Example: srcOrigin.x 5 and rect.left 20 give src_dx -15, so destination x 20 reads source x
    // 5.
    job.src_dx = int64_t{srcOrigin->x} - rect->left;
    job.src_dy = int64_t{srcOrigin->y} - rect->top;
    int64_t x0 = rect->left, x1 = rect->right, y0 = rect->top, y1 = rect->bottom;
    clip_span(x0, x1, job.dst.width, job.src_dx, job.src.width);
    clip_span(y0, y1, job.dst.height, job.src_dy, job.src.height);
    // An empty clipped rectangle succeeds without building a matrix or writing anything.
    if (x0 >= x1 || y0 >= y1) return TRUE;
    job.matrix = &screen_matrix(settings.screen, settings.side);
    job.x0 = static_cast<int32_t>(x0), job.x1 = static_cast<int32_t>(x1);
    job.y0 = static_cast<int32_t>(y0), job.y1 = static_cast<int32_t>(y1);
    // The phase is stored unreduced; screen_rect reduces page + x0 and page + y modulo the side
    // for each row.
    job.page_x = phase->x;
    job.page_y = phase->y;
    job.dot_is_zero = sense == DITH_SENSE_DOT_IS_ZERO;
    screen_rect(job);
    return TRUE;
  });
}
