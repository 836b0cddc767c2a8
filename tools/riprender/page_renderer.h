// The driver's side of a page: MORVANE loaded by path, a band surface, the driver's record for
// every band, the script's drawing calls issued on each band through the engine objects the
// operating system would build, and the band's rows streamed into a PNG file. Memory holds one
// band (and the script's pictures), whatever the page size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "page_output.h"
#include "page_script.h"

namespace riprender {

struct RenderOptions {
  std::string output;       // the file, or "-" for standard output (see page_output.h)
  OutputFormat output_format = OutputFormat::Png;
  PngCompression png_compression = PngCompression::Fast;
  std::string marker_output;  // the marker plane of separate bitmap watermarks, when the page has one
  std::string module_path;  // libmorvane.so
  std::string dither_path;  // libdither.so, handed to KoRipInit; 1-bit pages take the
                            // halftones of their solid colours from it too
  // Called before each band with its number (from 1) and the page's band count.
  std::function<void(int band, int bands)> progress;
};

struct RenderSummary {
  long width = 0, height = 0;  // device pixels
  int band_height = 0;
  int bands = 0;
  int bands_marked = 0;        // bands whose status word carried StatusMarked
  int bands_multi_level = 0;   // ... and StatusMultiLevel
  double seconds = 0;
};

enum class RenderOutcome {
  Done,
  ScriptError,  // a file the script names cannot be read; `message` names line and field
  Failed,       // the module, a drawing call or the output failed; nothing is left behind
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
