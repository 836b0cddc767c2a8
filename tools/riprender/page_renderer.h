// The driver's side of a page: MORVANE loaded by path, a band surface, the driver's record for
// every band, the script's drawing calls issued on each band through the engine objects the
// operating system would build, and the band's rows streamed into a PNG file. Memory holds one
// band (and the script's pictures), whatever the page size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <morvane.h>

#include "page_output.h"
#include "page_script.h"
#include "platform/host/host.h"

namespace riprender {

class HalftoneBrushes;
class MorvaneModule;

// A band as a caller's own drawing sees it: the module's job, the band surface (its row 0 is
// page row `top`; it holds the band's rows and the apron around them) and the halftones of solid
// colours on 1-bit bands.
struct BandTarget {
  const MorvaneModule& module;
  RipContext* context;
  const host::Bitmap& surface;
  BandFormat format;
  int dpi;
  LONG top;
  HalftoneBrushes* halftones;  // 1-bit bands only; null otherwise
};

struct RenderOptions {
  std::string output;  // the file, or "-" for standard output (see page_output.h)
  OutputFormat output_format = OutputFormat::Png;
  PngCompression png_compression = PngCompression::Fast;
  std::string marker_output;  // the marker plane of separate bitmap watermarks, when the page has one
  std::string module_path;  // libmorvane.so
  std::string dither_path;  // libdither.so, handed to KoRipInit; 1-bit pages take the
                            // halftones of their solid colours from it too
  // Called before each band with its number (from 1) and the page's band count.
  std::function<void(int band, int bands)> progress;
  // The page's size in device pixels when above 0, in place of the script's millimetres.
  LONG page_width = 0, page_height = 0;
  // Drawn on every band before the script's operations (a document's page, say); false with
  // the error stops the page.
  std::function<bool(const BandTarget& band, std::string& error)> band_content;
  // When set, the page's rows go here as each band finishes instead of into `output`: `count`
  // rows `stride` bytes apart, in the output's layout (see PixelKind). False stops the page.
  std::function<bool(const uint8_t* first, ptrdiff_t stride, uint32_t count)> rows_out;
};

struct RenderSummary {
  long width = 0, height = 0;  // device pixels
  int band_height = 0;
  int bands = 0;
  int bands_marked = 0;  // bands whose status word carried StatusMarked
  int bands_multi_level = 0;  // ... and StatusMultiLevel
  double seconds = 0;
};

enum class RenderOutcome {
  Done,
  ScriptError,  // a file the script names cannot be read; `message` names line and field
  Failed,  // the module, a drawing call or the output failed; nothing is left behind
};

struct RenderResult {
  RenderOutcome outcome = RenderOutcome::Failed;
  std::string message;
  RenderSummary summary;
};

// Device pixels of a length in millimetres at `dpi`, rounded to the nearest pixel.
int32_t to_pixels(double millimetres, int dpi);

RenderResult render_page(const PageScript& script, const RenderOptions& options);

}  // namespace riprender
