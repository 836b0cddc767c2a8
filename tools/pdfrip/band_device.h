// The driver's side of a PDF page: a MuPDF device whose callbacks become the module's drawing
// calls on one band, with the objects the graphics engine would hand a printer driver (band
// surface, path, clip, brush, font, glyph string and translation objects).
//
//   fill_path, stroke_path      KoRipFillPath, KoRipStrokePath (constant alpha: KoRipAlphaBlend
//                               of the shape)
//   clip_*, pop_clip            a stack of clip objects, each cut by the one below it
//   fill_text                   KoRipTextOut with the document's own font program; Type 3 glyphs
//                               and fonts the engine cannot load as their outlines, filled
//   fill_image                  KoRipStretchBlt (upright), KoRipPlgBlt (turned or skewed),
//                               KoRipAlphaBlend (with alpha)
//   fill_image_mask             KoRipBitBlt of a solid brush through the stencil
//   fill_shade                  KoRipGradientFill for an upright two-colour axial shading
//   everything else             shadings, transparency groups, soft masks, blend modes and
//                               tiling patterns are drawn by MuPDF's own draw device into a
//                               pixmap of their part of the band, then KoRipAlphaBlend
//
// The display list is replayed in page pixels, with the band's rows as the scissor; points are
// taken to the band by whole rows in fixed point, so a page point falls on the same pixel
// whatever the band height.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "page_renderer.h"
#include "platform/host/host.h"

namespace pdfrip {

// What stays from band to band of one page: pictures at the size they land at, font programs
// and realised fonts, and the warnings given, so each is given once.
struct PageCache {
  struct Picture {
    std::unique_ptr<host::Bitmap> bitmap;  // 24-bit blue-green-red, or 32-bit premultiplied with alpha
    LONG width = 0, height = 0;
  };
  std::map<std::tuple<const fz_image*, int, int>, std::unique_ptr<Picture>> pictures;
  std::map<const fz_font*, std::shared_ptr<const std::vector<uint8_t>>> programs;
  std::map<const fz_font*, bool> substitutes;  // drawn by MuPDF with a substitute font
  std::map<std::tuple<const fz_font*, float, float, float, float>, std::unique_ptr<host::Font>> fonts;
  std::vector<std::string> warnings;

  void warn(const std::string& message);
  ~PageCache();
  fz_context* ctx = nullptr;  // the fonts and images keys are kept alive by these references
  std::vector<fz_font*> kept_fonts;
  std::vector<fz_image*> kept_images;
};

// Replays the page's display list on one band. False with `error` when a drawing call fails or
// MuPDF cannot replay the list; what cannot be drawn (a font or an image that fails) is left
// out with a warning in the cache.
bool draw_band(fz_context* ctx, fz_display_list* list, fz_matrix page_ctm, int page_width,
               const riprender::BandTarget& band, PageCache& cache, std::string& error);

}  // namespace pdfrip
