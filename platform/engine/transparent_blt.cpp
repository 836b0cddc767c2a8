// EngTransparentBlt: the source rectangle scaled onto the target rectangle by the nearest rule,
// translated, except the source pixels whose value (in the source's own format, before
// translation) equals the transparent colour: there the target keeps its pixel. The target
// rectangle must be well-ordered.
#include "platform/engine/formats.h"
#include "platform/engine/stretch.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

BOOL transparent_blt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                     RECTL* prclSrc, ULONG iTransColor) {
  SurfaceView trg, src;
  StretchGeometry g;
  if (!prclDst || !prclSrc || !view_surface(psoDst, trg) || !view_surface(psoSrc, src) ||
      !stretch_geometry(trg, src, pco, *prclDst, *prclSrc, false, g))
    return FALSE;
  if (g.pieces.empty()) return TRUE;
  PixelMap map = PixelMap::make(pxlo, trg.bpp);
  detach_from_target(trg, src, g.src);
  NearestMap near(g);
  LONG bw = g.bounds.right - g.bounds.left;
  std::vector<uint8_t> row(size_t((int64_t(bw) * trg.bpp + 7) / 8) + 8), keep(size_t(bw) / 8 + 2);
  for (const RECTL& p : g.pieces) {
    LONG n = p.right - p.left;
    for (LONG y = p.top; y < p.bottom; ++y) {
      const uint8_t* s = src.row(near.y(y));
      std::fill(keep.begin(), keep.end(), 0);
      for (LONG k = 0; k < n; ++k) {
        uint32_t v = read_pixel(s, src.bpp, near.x(p.left + k));
        if (v == iTransColor) continue;
        keep[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
        write_pixel(row.data(), trg.bpp, k, map.value(v));
      }
      store_row(trg, y, p.left, n, row.data(), keep.data());
    }
  }
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG /*ulReserved*/) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngTransparentBlt"))
    ok = transparent_blt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor);
  if (platform::testing::call_log_active())
    log_scaled_call("EngTransparentBlt", psoSrc, nullptr, pco, pxlo, prclDst, prclSrc, 0, nullptr, 0, ok);
  return ok;
}
