// A bitmap watermark on a page in bands of 128 rows against the same page drawn as one band:
// the module must not pay for the picture in every band. Two pages per band format: a large
// JPEG picture (3000 x 2540, 300 dpi) printed small, so that it touches one band of the page,
// and the example figure stretched across the whole page. Each page is run by the riprender
// command as a process of its own; the ratio is the banded page's time over the one-band page's,
// measured in the same run, with the peak memory of each.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without including them
#include <win/gdiplus.h>

#include "bench_pages.h"
#include "bench_table.h"
#include "platform/text/unicode.h"

namespace {

namespace fs = std::filesystem;
namespace gp = Gdiplus;
namespace gpx = Gdiplus::DllExports;

// The example figure enlarged to 3000 x 2540 and written as a JPEG of 300 dots per inch, in the
// temporary folder; empty when it cannot be made.
std::string make_large_jpeg() {
  {
    const std::string out = (fs::temp_directory_path() / ("banded_bench_" + std::to_string(getpid()) + ".jpg")).string();
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    gp::GdiplusStartup(&token, &input, nullptr);
    const std::u16string figure =
        platform::text::utf8_to_utf16((bench_pages::examples_folder() / "fig-640x542.bmp").string());
    constexpr int kWidth = 3000, kHeight = 2540;
    gp::GpBitmap *picture = nullptr, *large = nullptr;
    gp::GpGraphics* graphics = nullptr;
    gp::BitmapData data{};
    const gp::Rect whole{0, 0, kWidth, kHeight};
    bool ok = gpx::GdipCreateBitmapFromFile(reinterpret_cast<const WCHAR*>(figure.c_str()), &picture) == gp::Ok &&
              gpx::GdipCreateBitmapFromScan0(kWidth, kHeight, 0, PixelFormat24bppRGB, nullptr, &large) == gp::Ok &&
              gpx::GdipGetImageGraphicsContext(large, &graphics) == gp::Ok &&
              gpx::GdipDrawImageRectRectI(graphics, picture, 0, 0, kWidth, kHeight, 0, 0, 640, 542, gp::UnitPixel,
                                          nullptr, nullptr, nullptr) == gp::Ok;
    if (graphics) gpx::GdipDeleteGraphics(graphics);
    ok = ok && gpx::GdipBitmapLockBits(large, &whole, gp::ImageLockModeRead, PixelFormat24bppRGB, &data) == gp::Ok;
    if (ok) {
      jpeg_compress_struct c{};
      jpeg_error_mgr errors{};
      c.err = jpeg_std_error(&errors);
      jpeg_create_compress(&c);
      FILE* f = std::fopen(out.c_str(), "wb");
      jpeg_stdio_dest(&c, f);
      c.image_width = kWidth, c.image_height = kHeight, c.input_components = 3, c.in_color_space = JCS_RGB;
      jpeg_set_defaults(&c);
      jpeg_set_quality(&c, 90, TRUE);
      c.density_unit = 1, c.X_density = 300, c.Y_density = 300;
      jpeg_start_compress(&c, TRUE);
      std::vector<JSAMPLE> row(size_t(kWidth) * 3);
      for (int y = 0; y < kHeight; ++y) {
        const auto* s = static_cast<const unsigned char*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
        for (int x = 0; x < kWidth; ++x) row[3 * x] = s[3 * x + 2], row[3 * x + 1] = s[3 * x + 1], row[3 * x + 2] = s[3 * x];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
      }
      jpeg_finish_compress(&c);
      jpeg_destroy_compress(&c);
      std::fclose(f);
      gpx::GdipBitmapUnlockBits(large, &data);
    }
    if (large) gpx::GdipDisposeImage(large);
    if (picture) gpx::GdipDisposeImage(picture);
    gp::GdiplusShutdown(token);
    return ok ? out : std::string();
  }
}

struct Figures {
  double ms = 0, peak_mb = 0;
};

struct BandedReport {
  std::string jpeg;  // made once a run, removed with the report
  std::vector<std::string> order;
  std::map<std::string, std::map<int, Figures>> rows;  // page and format: band height: figures
  ~BandedReport() {
    if (!jpeg.empty()) {
      std::error_code ec;
      fs::remove(jpeg, ec);
    }
    if (rows.empty()) return;
    std::printf("\n%-44s %10s %10s %10s %10s %10s\n", "bitmap watermark, A4 600 dpi", "ms 1 band", "MB 1 band",
                "ms band128", "MB band128", "vs 1 band");
    std::printf("(vs 1 band: the page in bands of 128 rows over the same page as one band; lower is faster)\n");
    for (const std::string& name : order) {
      const auto& r = rows[name];
      const auto one = r.find(0), banded = r.find(128);
      if (one == r.end() || banded == r.end()) continue;
      std::printf("%-44s %10.1f %10.1f %10.1f %10.1f %9.2fx\n", name.c_str(), one->second.ms, one->second.peak_mb,
                  banded->second.ms, banded->second.peak_mb, one->second.ms > 0 ? banded->second.ms / one->second.ms : 0);
    }
  }
} banded_report;

const std::string& large_jpeg() {
  if (banded_report.jpeg.empty()) banded_report.jpeg = make_large_jpeg();
  return banded_report.jpeg;
}

enum class Picture { LargeJpegInOneBand, FigureAcrossThePage };

void banded_watermark(benchmark::State& state, Picture picture, const char* format, int band_height) {
  const fs::path riprender = bench_pages::program_folder() / "riprender";
  const std::string file = picture == Picture::LargeJpegInOneBand
                               ? large_jpeg()
                               : (bench_pages::examples_folder() / "fig-640x542.bmp").string();
  if (!fs::exists(riprender) || file.empty()) {
    state.SkipWithError("riprender or the picture is missing");
    return;
  }
  const std::string stem = (fs::temp_directory_path() / ("banded_bench_" + std::to_string(getpid()))).string();
  const std::string output = stem + ".png", summary = stem + ".txt", script = stem + ".json";
  std::ofstream out(script);
  out << R"({"page": {"size": "A4"}, "driver": {"lift_image_black": true, "dither_screen": "blue-noise"},
    "operations": [)";
  // The JPEG at 300 dpi and 2 % is 120 x 101 device pixels, centred in the band of page rows
  // 1280 to 1407 (56.9 mm); the 640 x 542 figure states no resolution (72 dpi), so at 93 % it is
  // the page's width.
  if (picture == Picture::LargeJpegInOneBand)
    out << R"({"op": "bitmap_watermark", "file": ")" << file << R"(", "at": [105, 56.9], "scale": 2, "merge": "blend"})";
  else
    out << R"({"op": "bitmap_watermark", "file": ")" << file << R"(", "at": [105, 148.5], "scale": 93, "merge": "blend"})";
  out << "]}";
  out.close();
  const std::vector<std::string> args = {riprender.string(), script, "-o", output, "-f", format,
                                         "-b", band_height == 0 ? "page" : std::to_string(band_height), "-r", "600", "--summary"};
  double peak_mb = 0;
  const double seconds = bench_pages::timed_runs(state, args, summary, peak_mb, "riprender failed on the watermark page");
  bench_pages::remove_files({output, summary, script});
  if (seconds <= 0 || state.iterations() == 0) return;
  const std::string name = std::string(picture == Picture::LargeJpegInOneBand ? "JPEG 3000 x 2540 in one band "
                                                                               : "figure across the page ") +
                           format;
  if (!banded_report.rows.count(name)) banded_report.order.push_back(name);
  banded_report.rows[name][band_height] = Figures{1000.0 * seconds / double(state.iterations()), peak_mb};
  state.counters["pixels"] = 4961.0 * 7016.0 * double(state.iterations()) / seconds;
  state.counters["peak_mb"] = peak_mb;
}

void register_banded() {
  for (Picture picture : {Picture::LargeJpegInOneBand, Picture::FigureAcrossThePage})
    for (const char* format : {"mono", "grey", "rgb"})
      for (int band : {0, 128}) {
        const std::string name = std::string("bitmap watermark ") +
                                 (picture == Picture::LargeJpegInOneBand ? "JPEG in one band " : "figure across ") +
                                 format + (band == 0 ? " one band/engine" : " band 128/engine");
        benchmark::RegisterBenchmark(name.c_str(), banded_watermark, picture, format, band)
            ->Unit(benchmark::kMillisecond);
      }
}

const bool registered = (register_banded(), true);

}  // namespace
