// One document through the raster module: every selected page recorded once as a display list
// and drawn band by band by the page renderer, with the module's stamps over it, into a file of
// its own or onto one stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "page_renderer.h"
#include "page_script.h"
#include "pdf_document.h"

namespace pdfrip {

// The module's stamps, the same on every page.
struct Stamps {
  std::string watermark;  // UTF-8; empty: none
  double watermark_angle = 45, watermark_size = 72;
  std::string watermark_font = "Arial";
  std::string watermark_merge = "blend";  // overlay, blend or underlay
  std::string watermark_colour = "#a0a0a0";
  bool date = false;
  std::string date_text;  // the date line's text before the page number
  std::string bitmap;  // a picture file; empty: none
  int bitmap_scale = 100, bitmap_lighten = 0;
  std::string bitmap_merge = "blend";
};

// The driver's settings of the module.
struct ModuleSettings {
  bool thin_lines = false;
  int embolden_points = 0;  // 0: text as the engine draws it
  bool lift_black = false;
  int brightness = 0, contrast = 0;
};

// Pages handed to the caller instead of files (a print filter's raster stream, say): `begin`
// before each page's rows with the page's size in pixels, then `rows` as each band finishes
// (see RenderOptions::rows_out). False from either stops the job, with `error` from `begin`.
struct PageSink {
  std::function<bool(int page, uint32_t width, uint32_t height, std::string& error)> begin;
  std::function<bool(const uint8_t* first, ptrdiff_t stride, uint32_t count)> rows;
};

struct JobOptions {
  std::string input;
  std::string password;
  std::vector<int> pages;  // from 1; empty: every page
  bool skip_missing_pages = false;  // pages past the document's end are left out, not an error
  int copies = 1;  // the pages this many times over, each copy whole before the next
  riprender::BandFormat format = riprender::BandFormat::Rgb;
  int resolution = 300;
  int band_height = 128;  // 0: a page a band
  std::string output;  // a name with %d for the page number, a plain name, or "-"
  PageSink sink;  // when its `begin` is set, pages go there and `output` is not used
  Sheet sheet;  // the paper every page is placed on; 0 x 0: each page its own size
  riprender::OutputFormat output_format = riprender::OutputFormat::Png;
  riprender::PngCompression png_compression = riprender::PngCompression::Fast;
  std::string module_path, dither_path;
  Stamps stamps;
  ModuleSettings settings;
  std::function<void(int page, int pages, int band, int bands)> progress;
  std::function<void(int page, const std::string& warning)> warn;
};

struct PageDone {
  int page = 0;
  std::string file;
  riprender::RenderSummary summary;
};

enum class JobOutcome { Done, Unusable /* the document or an option */, Failed /* a page */ };

struct JobResult {
  JobOutcome outcome = JobOutcome::Failed;
  std::string message;  // names the page when a page failed
  std::vector<PageDone> pages;
};

// "1-3,7" to page numbers in that order; false for anything else. Ranges are checked against
// the document later.
bool parse_page_list(const std::string& text, std::vector<int>& pages);

// The file a page goes to: the first %d of the pattern replaced by the page number, %% by %.
// False when the pattern holds another % sequence, or more than one %d.
bool output_name(const std::string& pattern, int page, std::string& name);

// The date line's text for a job printed now: "Printed YYYY-MM-DD HH:MM", local time.
std::string printed_now();

// Renders the job. Files of pages finished before a failure are removed again: a job leaves
// its whole output or nothing (standard output excepted).
JobResult run_job(const JobOptions& options);

}  // namespace pdfrip
