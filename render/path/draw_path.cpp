// The three path exports and the decision between the module's pattern fill, its cosmetic
// stroke and the engine.
#include "path_drawing.h"

#include "mix_rop.h"
#include "pattern_path_fill.h"

namespace {

// A solid brush needs no realisation; a pattern brush's realisation comes from the driver.
const RealisedBrush* realised_brush(BRUSHOBJ* brush) {
  if (brush->iSolidColor != kPatternBrushSolidColour) return nullptr;
  return static_cast<const RealisedBrush*>(brush->pvRbrush ? brush->pvRbrush
                                                           : BRUSHOBJ_pvGetRbrush(brush));
}

bool is_cosmetic(const RipContext* context, const LINEATTRS* lineAttrs) {
  return context->info.thinLineMode != 0 && lineAttrs != nullptr &&
         (lineAttrs->fl & (LA_GEOMETRIC | LA_STYLED)) == 0;
}

}  // namespace

BOOL DrawPath(RipContext* context, const PathCall& c) {
  if (!is_valid_context(context)) return FALSE;
  context->status |= StatusMarked;

  const bool stroke = c.stroke && c.strokeBrush != nullptr;
  const bool fill = c.fill && c.fillBrush != nullptr;
  const bool cosmetic = stroke && is_cosmetic(context, c.lineAttrs);
  const RealisedBrush* stroke_realised = stroke ? realised_brush(c.strokeBrush) : nullptr;
  const RealisedBrush* fill_realised = fill ? realised_brush(c.fillBrush) : nullptr;

  // Pattern brushes on 24-bit bands follow the band's page position, as the engine's own
  // rendering of them must to line up with the module's tiles across bands.
  POINTL aligned;
  POINTL* origin = c.brushOrigin;
  if (c.band != nullptr && c.band->iBitmapFormat == BMF_24BPP &&
      (stroke_realised != nullptr || fill_realised != nullptr)) {
    aligned = POINTL{-context->info.patternOffset.x, -context->info.patternOffset.y};
    origin = &aligned;
  }

  if (fill && fill_realised != nullptr && fill_realised->kind == RealisedBrushKindPattern &&
      context->info.patternSplit != 0) {
    const PatternFill pattern{c.band, c.path, c.clip, c.fillBrush, origin, c.mix, c.fillOptions,
                              fill_realised};
    const Drawn drawn = FillPatternPath(context, pattern);
    if (drawn == Drawn::Done) {
      if (!stroke) return TRUE;
      if (cosmetic)
        return StrokeCosmeticPath(context, c.band, c.path, c.clip, c.xform, c.strokeBrush, nullptr,
                                  c.lineAttrs, c.mix);
      return EngStrokePath(c.band, c.path, c.clip, c.xform, c.strokeBrush, nullptr, c.lineAttrs,
                           c.mix);
    }
    // The module's pattern fill is given up for the rest of the job. Part of the path is filled
    // already: the engine's fill would apply the mix there a second time, so the failure is
    // reported as it stands. Otherwise the engine fills instead.
    context->info.patternSplit = 0;
    if (drawn == Drawn::Partly) return FALSE;
  }

  if (stroke && fill) {
    if (cosmetic) {
      EngFillPath(c.band, c.path, c.clip, c.fillBrush, origin, c.mix, c.fillOptions);
      return StrokeCosmeticPath(context, c.band, c.path, c.clip, c.xform, c.strokeBrush, origin,
                                c.lineAttrs, c.mix);
    }
    return EngStrokeAndFillPath(c.band, c.path, c.clip, c.xform, c.strokeBrush, c.lineAttrs,
                                c.fillBrush, origin, c.mix, c.fillOptions);
  }
  if (stroke) {
    if (cosmetic)
      return StrokeCosmeticPath(context, c.band, c.path, c.clip, c.xform, c.strokeBrush, origin,
                                c.lineAttrs, c.mix);
    return EngStrokePath(c.band, c.path, c.clip, c.xform, c.strokeBrush, origin, c.lineAttrs,
                         c.mix);
  }
  if (fill) return EngFillPath(c.band, c.path, c.clip, c.fillBrush, origin, c.mix, c.fillOptions);
  return TRUE;
}

MORVANEAPI BOOL KoRipStrokePath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                                XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                LINEATTRS* plineattrs, MIX mix) {
  return DrawPath(context, PathCall{pso, ppo, pco, pxo, pbo, plineattrs, nullptr, pptlBrushOrg,
                                    mix, 0, true, false});
}

MORVANEAPI BOOL KoRipFillPath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                              BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  return DrawPath(context, PathCall{pso, ppo, pco, nullptr, nullptr, nullptr, pbo, pptlBrushOrg,
                                    mix, flOptions, false, true});
}

MORVANEAPI BOOL KoRipStrokeAndFillPath(RipContext* context, SURFOBJ* pso, PATHOBJ* ppo,
                                       CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                       POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  return DrawPath(context, PathCall{pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                    pptlBrushOrg, mixFill, flOptions, true, true});
}
