/*
 * Runs a whole job: it opens the document, settles the list of pages, loads the raster module,
 * then for each page records its display list and builds a page script of the driver settings and
 * stamps. The page is then rendered band by band, with draw_band supplying each band's content.
 * Output goes to the sink's callbacks when `sink.begin` is set, else to files named from the
 * output pattern. Every failure goes through one exit that deletes the files of the pages already
 * done. Warnings reach `o.warn` with the page number, or 0 for the document as a whole.
 */
#include "page_job.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "band_device.h"
#include "morvane_module.h"
#include "pdf_document.h"

namespace pdfrip {

namespace {

using riprender::BandTarget;
using riprender::PageScript;

// The page as a page script: its size, the driver's record and the stamps. The reader checks
// the stamps as it checks any script.
std::optional<PageScript> stamp_script(const JobOptions& o, const PageList& page, int number, int pages,
                                       std::string& error) {
  using nlohmann::json;
  const double w = page.width_mm, h = page.height_mm;
  json script;
  // The size is millimetres through std::to_string, so six decimals; a band height of 0 or less
  // asks for the whole page as one band.
  script["page"] = {{"size", std::to_string(w) + "x" + std::to_string(h)},
                    {"resolution", o.resolution},
                    {"band_height", o.band_height > 0 ? json(o.band_height) : json("page")},
                    {"format", riprender::format_name(o.format)}};
  // Emboldening is switched on only by a positive point size, which also becomes the size limit.
  script["driver"] = {
      {"thin_line_mode", o.settings.thin_lines},       {"text_mode", o.settings.embolden_points > 0 ? 1 : 0},
      {"text_size_limit", o.settings.embolden_points}, {"lift_image_black", o.settings.lift_black},
      {"brightness", o.settings.brightness},           {"contrast", o.settings.contrast}};
  json ops = json::array();
  const Stamps& s = o.stamps;
  // Both watermarks are centred on the page, at half its width and height in millimetres.
  if (!s.bitmap.empty())
    ops.push_back({{"op", "bitmap_watermark"},
                   {"file", s.bitmap},
                   {"at", {w / 2, h / 2}},
                   {"scale", s.bitmap_scale},
                   {"lighten", s.bitmap_lighten},
                   {"merge", s.bitmap_merge}});
  if (!s.watermark.empty())
    ops.push_back({{"op", "watermark"},
                   {"text", s.watermark},
                   {"at", {w / 2, h / 2}},
                   {"font", s.watermark_font},
                   {"size", s.watermark_size},
                   {"weight", "bold"},
                   {"angle", s.watermark_angle},
                   {"colour", s.watermark_colour},
                   {"merge", s.watermark_merge}});
  if (s.date) {
    // A line of the date and the page number along the foot of the page, in its margin.
    const double margin = std::min(10.0, w / 10), foot = std::min(12.0, h / 10);
    std::string text = s.date_text + "  page " + std::to_string(number) + " of " + std::to_string(pages);
    ops.push_back({{"op", "date"},
                   {"text", text},
                   {"rect", {margin, h - foot, w - margin, h - foot + std::min(6.0, foot / 2)}},
                   {"font", "Arial"},
                   {"size", 8},
                   {"align", "right"},
                   {"valign", "middle"},
                   {"colour", "#000000"},
                   {"box", "#e8e8e8"}});
  }
  script["operations"] = ops;
  riprender::ScriptError e;
  // The script goes through text to the same reader as any script, so a bad stamp value fails here
  // as a script error.
  std::optional<PageScript> parsed = riprender::parse_page_script(script.dump(), "", e);
  if (!parsed) error = "the stamps: " + e.message;
  return parsed;
}

void remove_files(const std::vector<PageDone>& pages) {
  // Only the files written here: a device or pipe given as the output stays.
  for (const PageDone& p : pages) {
    std::error_code ec;
    // symlink_status keeps a link from being followed, and the error code keeps a failed check or
    // removal silent.
    if (!p.file.empty() && p.file != "-" &&
        std::filesystem::is_regular_file(std::filesystem::symlink_status(p.file, ec)))
      std::filesystem::remove(p.file, ec);
  }
}

}  // namespace

std::string printed_now() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  // Local time as year-month-day hour:minute, which fits the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", std::localtime(&t));
  return std::string("Printed ") + buf;
}

bool parse_page_list(const std::string& text, std::vector<int>& pages) {
  pages.clear();
  size_t at = 0;
  auto number = [&](int& out) {
    size_t start = at;
    long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && v <= 10000000) v = v * 10 + (text[at++] - '0');
    if (at == start || v < 1 || v > 10000000) return false;
    out = int(v);
    return true;
  };
  while (true) {
    int first = 0, last = 0;
    if (!number(first)) return false;
    last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!number(last) || last < first) return false;
    }
    // Caps a range's expansion at about 100000 pages, so a range such as "1-10000000" fails
    // instead of filling memory.
    if (size_t(last - first) + pages.size() > 100000) return false;
    for (int p = first; p <= last; ++p) pages.push_back(p);
    if (at == text.size()) return true;
    // Only a comma may follow a page or range, with no spaces; a trailing comma fails on the empty
    // number after it.
    if (text[at++] != ',') return false;
  }
}

// "%%" gives "%", the first "%d" gives the page number, and any other "%" (a second %d or a lone
// one at the end) fails; "p%d.png" for page 3 gives "p3.png".
bool output_name(const std::string& pattern, int page, std::string& name) {
  name.clear();
  bool numbered = false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] != '%') {
      name += pattern[k];
      continue;
    }
    if (k + 1 < pattern.size() && pattern[k + 1] == '%') name += '%';
    else if (k + 1 < pattern.size() && pattern[k + 1] == 'd' && !numbered)
      name += std::to_string(page), numbered = true;
    else return false;
    ++k;
  }
  return true;
}

JobResult run_job(const JobOptions& o) {
  JobResult result;
  // Each failure path returns through here, so no early return leaves written files behind.
  auto stop = [&](JobOutcome outcome, std::string message) {
    remove_files(result.pages);
    result.pages.clear();
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };
  std::string error;
  std::unique_ptr<Document> doc = Document::open(o.input, o.password, error);
  if (!doc) return stop(JobOutcome::Unusable, error);
  for (const std::string& w : doc->take_warnings())
    if (o.warn) o.warn(0, w);
  std::vector<int> pages = o.pages;
  if (pages.empty())
    for (int p = 1; p <= doc->page_count(); ++p) pages.push_back(p);
  // With skipping, pages past the end are dropped; without it, the loop below fails the job on
  // such a page before anything is rendered.
  if (o.skip_missing_pages) {
    std::erase_if(pages, [&](int p) { return p > doc->page_count(); });
    if (pages.empty()) return stop(JobOutcome::Unusable, "none of the pages asked for is in the document");
  }
  // Copies repeat the whole list: pages {1, 2} with 3 copies become 1, 2, 1, 2, 1, 2.
  if (o.copies > 1) {
    const std::vector<int> one = pages;
    for (int c = 1; c < o.copies; ++c) pages.insert(pages.end(), one.begin(), one.end());
  }
  for (int p : pages)
    if (p > doc->page_count())
      return stop(JobOutcome::Unusable,
                  "page " + std::to_string(p) + ": the document has " + std::to_string(doc->page_count()) + " pages");
  const bool to_sink = bool(o.sink.begin);
  std::string first, second;
  // The pattern counts as numbered only when pages 1 and 2 get different names, so several pages
  // never overwrite one file; standard output and the sink are exempt.
  const bool numbered = output_name(o.output, 1, first) && output_name(o.output, 2, second) && first != second;
  if (!to_sink && o.output != "-" && pages.size() > 1 && !numbered)
    return stop(JobOutcome::Unusable,
                "the output name needs %d for the page number when more than one page is rendered");

  riprender::MorvaneModule module;
  if (!module.load(o.module_path, error)) return stop(JobOutcome::Failed, error);
  // All seven calls are checked before any page is drawn, so a module lacking one fails the job at
  // the start.
  if (!module.fill_path || !module.stroke_path || !module.alpha_blend || !module.plg_blt || !module.stretch_blt ||
      !module.bit_blt || !module.text_out)
    return stop(JobOutcome::Failed, "the raster module " + o.module_path + " lacks drawing calls a document needs");

  for (size_t k = 0; k < pages.size(); ++k) {
    const int number = pages[k];
    const std::string where = "page " + std::to_string(number) + ": ";
    PageList page;
    // The sheet is passed only when both of its sides are positive.
    const bool on_sheet = o.sheet.width > 0 && o.sheet.height > 0;
    const bool recorded = doc->record(number, o.resolution, page, error, on_sheet ? &o.sheet : nullptr);
    for (const std::string& w : doc->take_warnings())
      if (o.warn) o.warn(number, w);
    if (!recorded) return stop(JobOutcome::Failed, where + error);
    std::optional<PageScript> script = stamp_script(o, page, number, doc->page_count(), error);
    if (!script) return stop(JobOutcome::Unusable, error);

    PageDone done;
    done.page = number;
    if (to_sink) {
      // The sink is told the page's pixel size before any of its rows arrive.
      if (!o.sink.begin(number, uint32_t(page.width), uint32_t(page.height), error))
        return stop(JobOutcome::Failed, where + error);
    } else if (!output_name(o.output, number, done.file)) {
      return stop(JobOutcome::Unusable, "the output name may hold one %d and %% only");
    }
    // The cache lives for this page's bands only and is dropped with the page.
    PageCache cache;
    riprender::RenderOptions ro;
    ro.output = done.file;
    // Standard output is always written as PNM, whatever format was asked for.
    ro.output_format = o.output == "-" ? riprender::OutputFormat::Pnm : o.output_format;
    ro.png_compression = o.png_compression;
    ro.module_path = o.module_path;
    ro.dither_path = o.dither_path;
    ro.page_width = page.width, ro.page_height = page.height;
    if (to_sink) ro.rows_out = o.sink.rows;
    // Progress counts this page as k + 1 of the expanded list, copies included.
    if (o.progress) ro.progress = [&](int band, int bands) { o.progress(int(k) + 1, int(pages.size()), band, bands); };
    ro.band_content = [&](const BandTarget& band, std::string& why) {
      return draw_band(doc->context(), page.list, page.ctm, page.width, band, cache, why);
    };
    riprender::RenderResult r = riprender::render_page(*script, ro);
    // The cache's warnings and then the document's are passed on even when the render failed.
    for (const std::string& w : cache.warnings)
      if (o.warn) o.warn(number, w);
    for (const std::string& w : doc->take_warnings())
      if (o.warn) o.warn(number, w);
    // A script error means the job's own values were bad (Unusable); any other failure is Failed.
    if (r.outcome != riprender::RenderOutcome::Done)
      return stop(r.outcome == riprender::RenderOutcome::ScriptError ? JobOutcome::Unusable : JobOutcome::Failed,
                  where + r.message);
    done.summary = r.summary;
    result.pages.push_back(std::move(done));
  }
  result.outcome = JobOutcome::Done;
  return result;
}

}  // namespace pdfrip
