// The example page (A4 at 600 dpi) rendered by the riprender command, per band format, with
// bands of 128 and 512 rows; and the example's picture stretched over the whole page, per band
// format, with bands of 128 rows. Each iteration runs the command as its own process, so the time
// is a whole page (module loading and picture decoding included) and the process's peak
// resident memory is the page's own, as the command reports it. The baseline of the page figures
// is a blank page of the same size and format run the same way: loading, band clearing and PNG
// encoding without drawing. The table row compares the page's pixel rate with memcpy
// of the page's bytes; pages per minute and peak memory are printed after the table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "bench_table.h"

namespace {

namespace fs = std::filesystem;
using bench_pages::example_page;
using bench_pages::program_folder;

constexpr long kPageWidth = 4961, kPageHeight = 7016;  // A4 at 600 dpi

struct PageFigures {
  double pages_per_minute = 0, peak_megabytes = 0;
  double blank_pages_per_minute = 0;
};

// Printed once the table is out: the command's figures cannot be pixel rates.
struct PageReport {
  std::vector<std::string> order;
  std::map<std::string, PageFigures> rows;
  ~PageReport() {
    if (rows.empty()) return;
    std::printf("\n%-44s %14s %12s %10s\n", "page (riprender, whole process)", "pages/min", "peak MB", "vs blank");
    std::printf("(vs blank: the example page's rate over a blank page's, both run by the command)\n");
    for (const std::string& name : order) {
      const PageFigures& f = rows[name];
      std::printf("%-44s %14.1f %12.1f %9.2fx\n", name.c_str(), f.pages_per_minute, f.peak_megabytes,
                  f.blank_pages_per_minute > 0 ? f.pages_per_minute / f.blank_pages_per_minute : 0.0);
    }
  }
} page_report;

// The picture stretched over the page: per format the time of a page, its peak memory and its
// time over the grey page's, measured in the same run.
struct StretchReport {
  std::vector<std::string> order;
  std::map<std::string, PageFigures> rows;
  ~StretchReport() {
    if (rows.empty()) return;
    const auto grey = rows.find("grey");
    std::printf("\n%-44s %14s %12s %10s\n", "picture 640 x 542 over A4 600 dpi, band 128", "ms/page", "peak MB", "vs grey");
    std::printf("(vs grey: the page's time over the grey page's, both run by the command; lower is faster)\n");
    for (const std::string& name : order) {
      const PageFigures& f = rows[name];
      const double ms = f.pages_per_minute > 0 ? 60000.0 / f.pages_per_minute : 0.0;
      const double vs = grey != rows.end() && f.pages_per_minute > 0 ? grey->second.pages_per_minute / f.pages_per_minute : 0.0;
      std::printf("%-44s %14.1f %12.1f %9.2fx\n", ("stretched picture " + name).c_str(), ms, f.peak_megabytes, vs);
    }
  }
} stretch_report;

// Runs riprender once with its summary line sent to `summary_file`; false when it could not run
// or failed. `peak_mb` receives the largest peak the summaries report. The child's own resource
// usage would not do: a spawned process's peak counts its parent's memory at the spawn.
void page(benchmark::State& state, const char* format, int band_height, bool blank) {
  const fs::path riprender = program_folder() / "riprender";
  if (!fs::exists(riprender)) {
    state.SkipWithError("riprender is not built beside this program");
    return;
  }
  const std::string stem = (fs::temp_directory_path() / ("page_bench_" + std::to_string(getpid()))).string();
  const std::string output = stem + ".png", summary = stem + ".txt", blank_page = stem + ".json";
  if (blank) std::ofstream(blank_page) << R"({"page": {"size": "A4"}, "operations": []})";
  const std::vector<std::string> args = {riprender.string(), blank ? blank_page : example_page().string(), "-o", output,
                                         "-f", format, "-b", std::to_string(band_height), "-r", "600", "--summary"};
  double peak_mb = 0;
  const double seconds = bench_pages::timed_runs(state, args, summary, peak_mb, "riprender failed on the example page");
  bench_pages::remove_files({output, summary, blank_page});
  if (seconds <= 0 || state.iterations() == 0) return;
  const double per_minute = 60.0 * double(state.iterations()) / seconds;
  const std::string name = std::string("page A4 600 dpi ") + format + " band " + std::to_string(band_height);
  if (!page_report.rows.count(name)) page_report.order.push_back(name);
  // The last run of each benchmark (the one it reports) sets the figures.
  PageFigures& figures = page_report.rows[name];
  if (blank) {
    figures.blank_pages_per_minute = per_minute;
    return;
  }
  figures.pages_per_minute = per_minute;
  figures.peak_megabytes = peak_mb;
  // The parent only waits, so its own clock says nothing: the rate is the runs' wall time.
  state.counters["pixels"] = double(kPageWidth) * kPageHeight * double(state.iterations()) / seconds;
  state.counters["peak_mb"] = peak_mb;
}

// The example's picture stretched over the whole page by one image operation: every band of
// the page draws a part of the same stretched transfer.
void stretched_picture(benchmark::State& state, const char* format) {
  const fs::path riprender = program_folder() / "riprender";
  if (!fs::exists(riprender)) {
    state.SkipWithError("riprender is not built beside this program");
    return;
  }
  const fs::path picture = example_page().parent_path() / "fig-640x542.bmp";
  const std::string stem = (fs::temp_directory_path() / ("stretch_bench_" + std::to_string(getpid()))).string();
  const std::string output = stem + ".png", summary = stem + ".txt", script = stem + ".json";
  std::ofstream(script) << R"({"page": {"size": "A4"},
    "driver": {"pattern_split": true, "lift_image_black": true, "dither_screen": "blue-noise"},
    "operations": [{"op": "image", "rect": [0, 0, 210, 297], "file": ")"
                        << picture.string() << R"("}]})";
  const std::vector<std::string> args = {riprender.string(), script, "-o", output, "-f", format,
                                         "-b", "128", "-r", "600", "--summary"};
  double peak_mb = 0;
  const double seconds = bench_pages::timed_runs(state, args, summary, peak_mb, "riprender failed on the stretched picture");
  bench_pages::remove_files({output, summary, script});
  if (seconds <= 0 || state.iterations() == 0) return;
  if (!stretch_report.rows.count(format)) stretch_report.order.push_back(format);
  PageFigures& figures = stretch_report.rows[format];
  figures.pages_per_minute = 60.0 * double(state.iterations()) / seconds;
  figures.peak_megabytes = peak_mb;
  state.counters["pixels"] = double(kPageWidth) * kPageHeight * double(state.iterations()) / seconds;
  state.counters["peak_mb"] = peak_mb;
}

// A page with and without a full-page stamp: the diagonal text watermark, or the example
// figure stretched across the page as a bitmap watermark in each merge mode. Per format the time
// of each page and the ratio to the same page without it, all run by the command in one run.
enum class Stamp { None, Text, Overlay, Blend, Underlay };

const char* stamp_name(Stamp s) {
  switch (s) {
    case Stamp::Text: return "text watermark";
    case Stamp::Overlay: return "bitmap overlay";
    case Stamp::Blend: return "bitmap blend";
    case Stamp::Underlay: return "bitmap underlay";
    default: return "plain";
  }
}

struct WatermarkReport {
  std::vector<std::string> order;
  std::map<std::string, std::map<Stamp, std::pair<double, double>>> ms;  // format: stamp: (ms, peak MB)
  ~WatermarkReport() {
    if (ms.empty()) return;
    std::printf("\n%-44s %10s %10s %10s %10s\n", "full-page stamps, A4 600 dpi, band 128", "ms plain", "ms stamped",
                "vs plain", "peak MB");
    std::printf("(vs plain: the stamped page's time over the same page without the stamp; lower is faster)\n");
    for (const std::string& name : order) {
      const auto& row = ms[name];
      const auto plain = row.find(Stamp::None);
      for (const auto& [stamp, figures] : row) {
        if (stamp == Stamp::None) continue;
        const double base = plain != row.end() ? plain->second.first : 0.0;
        std::printf("%-44s %10.1f %10.1f %9.2fx %10.1f\n", (std::string(stamp_name(stamp)) + " " + name).c_str(), base,
                    figures.first, base > 0 ? figures.first / base : 0.0, figures.second);
      }
    }
  }
} watermark_report;

void watermarked_page(benchmark::State& state, const char* format, Stamp stamp) {
  const fs::path riprender = program_folder() / "riprender";
  if (!fs::exists(riprender)) {
    state.SkipWithError("riprender is not built beside this program");
    return;
  }
  const std::string stem = (fs::temp_directory_path() / ("watermark_bench_" + std::to_string(getpid()))).string();
  const std::string output = stem + ".png", summary = stem + ".txt", script = stem + ".json";
  const std::string figure = (example_page().parent_path() / "fig-640x542.bmp").string();
  // Content under the stamp: a gradient over the page and a line of text.
  std::ofstream out(script);
  out << R"({"page": {"size": "A4"}, "driver": {"dither_screen": "blue-noise"},
    "operations": [
      {"op": "gradient", "rect": [0, 0, 210, 297], "from": "#ffffff", "to": "#6080c0", "direction": "vertical"},
      {"op": "text", "at": [15, 20], "text": "A page with a watermark across it", "size": 12})";
  if (stamp == Stamp::Text)
    out << R"(,
      {"op": "watermark", "text": "CONFIDENTIAL", "at": [105, 148.5], "font": "Arial", "size": 120,
       "weight": "bold", "angle": 55, "colour": "#b0b0b0", "merge": "blend"})";
  // The 640 x 542 figure states no resolution: 72 dpi, so at 93 % it is 4960 pixels wide at
  // 600 dpi, the page's width, and 4200 high.
  const char* merge = stamp == Stamp::Overlay ? "overlay" : stamp == Stamp::Blend ? "blend" : "underlay";
  if (stamp == Stamp::Overlay || stamp == Stamp::Blend || stamp == Stamp::Underlay)
    out << R"(,
      {"op": "bitmap_watermark", "file": ")" << figure << R"(", "at": [105, 148.5], "scale": 93, "merge": ")" << merge
        << R"("})";
  out << "]}";
  out.close();
  const std::vector<std::string> args = {riprender.string(), script, "-o", output, "-f", format,
                                         "-b", "128", "-r", "600", "--summary"};
  double peak_mb = 0;
  const double seconds = bench_pages::timed_runs(state, args, summary, peak_mb, "riprender failed on the watermark page");
  bench_pages::remove_files({output, summary, script});
  if (seconds <= 0 || state.iterations() == 0) return;
  if (!watermark_report.ms.count(format)) watermark_report.order.push_back(format);
  const double ms = 1000.0 * seconds / double(state.iterations());
  watermark_report.ms[format][stamp] = {ms, peak_mb};
  state.counters["pixels"] = double(kPageWidth) * kPageHeight * double(state.iterations()) / seconds;
  state.counters["peak_mb"] = peak_mb;
}

// memcpy of a page's bytes in the band format, the memory baseline of the table row.
void page_memcpy(benchmark::State& state, int bits_per_pixel) {
  const size_t bytes = size_t((int64_t(kPageWidth) * bits_per_pixel + 31) / 32 * 4) * kPageHeight;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kPageWidth) * kPageHeight);
}

void register_pages() {
  struct Format {
    const char* name;
    int bpp;
  };
  for (Format f : {Format{"mono", 1}, Format{"grey", 8}, Format{"rgb", 24}})
    for (int band : {128, 512}) {
      const std::string op = std::string("page A4 600 dpi ") + f.name + " band " + std::to_string(band);
      benchmark::RegisterBenchmark((op + "/blank").c_str(), page, f.name, band, true)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((op + "/engine").c_str(), page, f.name, band, false)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((op + "/memcpy").c_str(), page_memcpy, f.bpp)->Unit(benchmark::kMillisecond);
    }
  for (Format f : {Format{"mono", 1}, Format{"grey", 8}, Format{"rgb", 24}}) {
    const std::string op = std::string("stretched picture A4 600 dpi ") + f.name + " band 128";
    benchmark::RegisterBenchmark((op + "/engine").c_str(), stretched_picture, f.name)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/memcpy").c_str(), page_memcpy, f.bpp)->Unit(benchmark::kMillisecond);
  }
  for (Format f : {Format{"mono", 1}, Format{"grey", 8}, Format{"rgb", 24}}) {
    const std::string op = std::string("watermarked page A4 600 dpi ") + f.name + " band 128";
    benchmark::RegisterBenchmark((op + "/plain").c_str(), watermarked_page, f.name, Stamp::None)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/engine").c_str(), watermarked_page, f.name, Stamp::Text)->Unit(benchmark::kMillisecond);
    for (Stamp stamp : {Stamp::Overlay, Stamp::Blend, Stamp::Underlay}) {
      const std::string mode = stamp == Stamp::Overlay ? "overlay" : stamp == Stamp::Blend ? "blend" : "underlay";
      benchmark::RegisterBenchmark((std::string("bitmap ") + mode + ", A4 600 dpi " + f.name + " band 128/engine").c_str(),
                                   watermarked_page, f.name, stamp)->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = (register_pages(), true);

}  // namespace
