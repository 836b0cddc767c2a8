#include "page_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include <dither.h>

#include "band_painter.h"
#include "imaging_session.h"
#include "placed_operation.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

PixelKind pixel_kind(BandFormat f) {
  switch (f) {
    case BandFormat::Mono: return PixelKind::Mono;
    case BandFormat::Grey: return PixelKind::Grey;
    default: return PixelKind::Rgb;
  }
}

RipInfo driver_record(const PageScript& s, const DITH_PARAMS* dither, LONG band_top) {
  RipInfo info{};
  info.size = sizeof(RipInfo);
  info.graphicsResolution = SHORT(s.flags.graphics_resolution ? s.flags.graphics_resolution : s.page.resolution);
  info.resolution = SHORT(s.page.resolution);
  info.patternSplit = s.flags.pattern_split;
  // Lifting black writes three bytes a pixel: the driver asks for it on colour bands only.
  info.liftImageBlack = s.flags.lift_image_black && s.page.format == BandFormat::Rgb;
  info.brightness = SHORT(s.flags.brightness);
  info.contrast = SHORT(s.flags.contrast);
  info.engineHalftone = s.flags.engine_halftone;
  info.ditherParams = const_cast<DITH_PARAMS*>(dither);
  info.ditherParamsSize = sizeof(DITH_PARAMS);
  // Patterns and screens run on across bands: both are anchored at the band's page position.
  info.patternOffset = POINTL{0, band_top};
  info.bandOrigin = POINTL{0, band_top};
  info.pageOffset =
      POINTL{to_pixels(s.flags.page_offset.x, s.page.resolution), to_pixels(s.flags.page_offset.y, s.page.resolution)};
  info.colourAdjustment.caSize = sizeof(COLORADJUSTMENT);
  info.colourAdjustment.caReferenceWhite = 10000;
  info.stretchMode = s.flags.stretch_mode;
  info.thinLineMode = s.flags.thin_line_mode;
  info.textMode = BYTE(s.flags.text_mode);
  info.textSizeLimit = USHORT(s.flags.text_size_limit);
  return info;
}

// The module's context for one job, freed on every path.
struct Job {
  const MorvaneModule& m;
  RipContext* ctx = nullptr;
  ~Job() {
    if (ctx) m.exit(ctx);
  }
};

// What the band loop draws: the page in pixels and bands, and its placed operations.
struct BandedPage {
  const PageScript& script;
  const RenderOptions& options;
  const MorvaneModule& module;
  const DITH_PARAMS& dither;
  const std::vector<Placed>& placed;
  HalftoneBrushes& halftones;
  LONG width, height, band_height;
  bool has_marker;  // a separate bitmap watermark draws on the marker plane
};

// Bands overlap: the surface holds kApron rows above and below the band's own rows, drawn like
// the rest and not written. The module widens thin lines and small text by up to two pixels
// within the surface it is given; with the neighbouring rows present, a line or glyph just
// outside the band widens into it as it does on a whole page.
constexpr LONG kApron = 2;

// A surface of the band's size and where its rows go: a file (the page, or the marker plane),
// or the caller's own sink.
struct Plane {
  std::unique_ptr<host::Bitmap> band;
  std::unique_ptr<PageOutput> output;
  std::string path;
  const std::function<bool(const uint8_t*, ptrdiff_t, uint32_t)>* sink = nullptr;

  bool write(LONG rows) const {
    const ptrdiff_t stride = band->row(1) - band->row(0);
    if (sink) return (*sink)(band->row(kApron), stride, uint32_t(rows));
    return output->write_rows(band->row(kApron), stride, uint32_t(rows));
  }
};

// A band's surface: its rows and the apron above and below.
std::unique_ptr<host::Bitmap> band_surface(const BandedPage& page) {
  return std::make_unique<host::Bitmap>(page.width, page.band_height + 2 * kApron,
                                        engine_format(page.script.page.format));
}

// The marker plane: a second surface of the band's size that separate watermarks draw on,
// written as a page of its own.
bool open_marker(const BandedPage& page, const OutputSpec& spec, Plane& marker, std::string& error) {
  marker.band = band_surface(page);
  if (!*marker.band) return error = "cannot create the marker plane's band", false;
  OutputSpec marker_spec = spec;
  marker_spec.path = marker.path = page.options.marker_output;
  marker_spec.format = output_format_for(page.options.marker_output).value_or(OutputFormat::Png);
  marker.output = std::make_unique<PageOutput>(marker_spec);
  if (!marker.output->ok()) return error = "cannot write " + page.options.marker_output, false;
  return true;
}

// Draws the page band by band in the module's job and streams every band into the outputs.
bool render_bands(const BandedPage& page, RenderSummary& sum, std::string& error) {
  const PageScript& script = page.script;
  const MorvaneModule& module = page.module;
  const int dpi = script.page.resolution;
  Plane paper{band_surface(page), nullptr, page.options.output};
  if (!*paper.band) {
    error =
        "cannot create a band of " + std::to_string(page.width) + " x " + std::to_string(page.band_height) + " pixels";
    return false;
  }
  Job job{module};
  RipInfo info = driver_record(script, &page.dither, 0);
  std::u16string dither_path = platform::text::utf8_to_utf16(page.options.dither_path);
  if (!module.init(&info, &job.ctx, dither_path.c_str())) return error = "KoRipInit failed", false;
  OutputSpec spec{page.options.output,           page.options.output_format, page.options.png_compression,
                  uint32_t(page.width),          uint32_t(page.height),      uint32_t(dpi),
                  pixel_kind(script.page.format)};
  if (page.options.rows_out) {
    paper.sink = &page.options.rows_out;
    paper.path = "the page's rows";
  } else {
    paper.output = std::make_unique<PageOutput>(spec);
    if (!paper.output->ok()) return error = "cannot write " + page.options.output, false;
  }
  Plane marker;
  if (page.has_marker && !open_marker(page, spec, marker, error)) return false;
  const int bands = int((page.height + page.band_height - 1) / page.band_height);
  sum.width = page.width, sum.height = page.height, sum.band_height = int(page.band_height), sum.bands = bands;
  const SURFOBJ* so = paper.band->surface();
  bool ok = true;
  for (int k = 0; k < bands && ok; ++k) {
    if (page.options.progress) page.options.progress(k + 1, bands);
    const LONG top = LONG(k) * page.band_height, rows = std::min(page.band_height, page.height - top);
    const LONG surface_top = top - kApron;
    info = driver_record(script, &page.dither, surface_top);
    if (k == 0) module.reset(job.ctx, &info);
    else module.next_band(job.ctx, &info);
    // Paper: every bit set on 1-bit bands, white on grey and colour bands.
    std::memset(so->pvBits, 0xFF, so->cjBits);
    if (marker.band) std::memset(marker.band->surface()->pvBits, 0xFF, marker.band->surface()->cjBits);
    BandPainter painter(module, job.ctx, *paper.band, script.page.format, dpi, script.flags.pattern_split, surface_top,
                        so->sizlBitmap.cy, page.height);
    painter.marker_ = marker.band.get();
    if (page.options.band_content) {
      HalftoneBrushes* halftones = script.page.format == BandFormat::Mono ? &page.halftones : nullptr;
      ok = page.options.band_content(
          BandTarget{module, job.ctx, *paper.band, script.page.format, dpi, surface_top, halftones}, error);
    }
    for (const Placed& p : page.placed)
      if (!ok || !(ok = painter.draw(p, error))) break;
    ULONG status = 0;
    module.get_status(job.ctx, &status);
    sum.bands_marked += (status & StatusMarked) != 0;
    sum.bands_multi_level += (status & StatusMultiLevel) != 0;
    for (const Plane* plane : {&paper, &marker})
      if (ok && plane->band && !(ok = plane->write(rows))) error = "cannot write " + plane->path;
  }
  for (const Plane* plane : {&marker, &paper})
    if (ok && plane->output && !(ok = plane->output->commit())) error = "cannot write " + plane->path;
  return ok;
}

}  // namespace

int32_t to_pixels(double millimetres, int dpi) { return int32_t(std::lround(millimetres * dpi / 25.4)); }

RenderResult render_page(const PageScript& script, const RenderOptions& options) {
  RenderResult result;
  auto failed = [&](RenderOutcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };
  const auto start = std::chrono::steady_clock::now();
  const int dpi = script.page.resolution;
  const LONG width = options.page_width > 0 ? options.page_width : to_pixels(script.page.width_mm, dpi);
  const LONG height = options.page_height > 0 ? options.page_height : to_pixels(script.page.height_mm, dpi);
  if (width < 1 || height < 1)
    return failed(RenderOutcome::ScriptError, "page: the page has no pixels at this resolution");
  const LONG band_height = script.page.band_height > 0 ? std::min<LONG>(script.page.band_height, height) : height;
  const DITH_PARAMS dither{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, script.flags.dither_screen,
                           script.flags.dither_matrix};

  MorvaneModule module;
  std::string error;
  if (!module.load(options.module_path, error)) return failed(RenderOutcome::Failed, error);
  HalftoneBrushes halftones;
  if (script.page.format == BandFormat::Mono &&
      (options.band_content || std::any_of(script.operations.begin(), script.operations.end(), needs_halftones)) &&
      !halftones.load(options.dither_path, dither, error))
    return failed(RenderOutcome::Failed, error);

  // Pictures and patterns first: a bad file or a call the module lacks stops the job before
  // anything is written.
  ImagingSession imaging;
  if (!imaging.ok()) return failed(RenderOutcome::Failed, "cannot start the image library");
  PagePlacing placing(dpi, width, height, script.page.format, module, halftones, options.marker_output);
  std::vector<Placed> placed;
  if (!place_operations(script, placing, placed)) return failed(placing.outcome, placing.message);

  const BandedPage page{script,    options, module, dither,      placed,
                        halftones, width,   height, band_height, placing.has_marker};
  if (!render_bands(page, result.summary, error)) return failed(RenderOutcome::Failed, error);
  result.summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.outcome = RenderOutcome::Done;
  return result;
}

}  // namespace riprender
