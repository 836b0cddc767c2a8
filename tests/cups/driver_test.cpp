// The driver in the print system: pdfrip as a filter on its own (options, raster, failures, the
// install step), then through a private cupsd to an IPP printer, and a print farm of two render
// nodes behind a class.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <map>

#include <fstream>
#include <sstream>

#include "cups_filter.h"
#include "tests/cups/print_system.h"
#include "tests/tools/small_pdf.h"

namespace cups_test {
namespace {

namespace fs = std::filesystem;

const fs::path kPdfrip = PDFRIP_PATH;
const fs::path kSourceDir = SOURCE_DIR;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// A PDF document of the given pages (content streams), each `width` x `height` points.
std::string pdf_document(const std::vector<std::string>& contents, int width = 612, int height = 792) {
  return small_pdf::document(contents, "0 0 " + std::to_string(width) + " " + std::to_string(height));
}

// Grey fills, a rule and a turned square: tones that the 1-bit raster screens, on a US Letter page
// (whose pixels at 300 dpi are the paper's exactly, so the filter's page is the renderer's).
const std::string kDrawing =
    "0.75 g 72 500 200 200 re f 0.3 g 320 500 200 120 re f 0 G 3 w 72 400 m 540 430 l S "
    "q 0.866 0.5 -0.5 0.866 300 150 cm 0 0 1 rg 0 0 120 120 re f Q";

// The PPD file as installed, its watermark folder and platform root the ones given.
std::string driver_ppd(const fs::path& watermarks, const fs::path& platform_root = "/nonexistent") {
  std::string ppd = read_text(kSourceDir / "packaging/cups/morvane.ppd");
  for (auto [mark, value] :
       {std::pair{"@WATERMARK_FOLDER@", watermarks}, std::pair{"@PLATFORM_ROOT@", platform_root}}) {
    const std::string m = mark;
    ppd.replace(ppd.find(m), m.size(), value.string());
  }
  return ppd;
}

struct FilterRun {
  int status = -1;
  std::string raster, messages;
};

// pdfrip started as the print system starts a filter: argv[0] the printer, then job, user,
// title, copies and options; the document on standard input.
FilterRun run_filter(const TempFolder& tmp, const fs::path& program, const std::string& options, const fs::path& pdf,
                     const fs::path& ppd, int copies = 1) {
  const fs::path out = tmp.path() / "filter.out", err = tmp.path() / "filter.err";
  const std::string command = "cd '" + tmp.path().string() + "' && CONTENT_TYPE=application/pdf PPD='" + ppd.string() +
                              "' PRINTER=office bash -c 'exec -a office \"$0\" \"$@\"' '" + program.string() +
                              "' 7 anna title " + std::to_string(copies) + " '" + options + "' < '" + pdf.string() +
                              "' > filter.out 2> filter.err";
  FilterRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.raster = read_text(out);
  run.messages = read_text(err);
  return run;
}

// The share of pixels in the rectangle (fractions of the page) that carry ink: set bits of a
// 1-bit page, levels below `threshold` otherwise (any channel of a colour page).
double ink(const RasterPage& page, double x0, double y0, double x1, double y1, int threshold = 128) {
  const cups_page_header2_t& h = page.header;
  const unsigned left = unsigned(x0 * h.cupsWidth), right = unsigned(x1 * h.cupsWidth);
  const unsigned top = unsigned(y0 * h.cupsHeight), bottom = unsigned(y1 * h.cupsHeight);
  size_t inked = 0, all = 0;
  for (unsigned y = top; y < bottom; ++y) {
    const uint8_t* row = page.pixels.data() + size_t(y) * h.cupsBytesPerLine;
    for (unsigned x = left; x < right; ++x, ++all) {
      if (h.cupsBitsPerPixel == 1) inked += (row[x / 8] >> (7 - x % 8)) & 1;
      else if (h.cupsBitsPerPixel == 8) inked += row[x] < threshold;
      else inked += std::min({row[3 * x], row[3 * x + 1], row[3 * x + 2]}) < threshold;
    }
  }
  return all ? double(inked) / double(all) : 0;
}

struct Mode {
  const char* option;  // print-color-mode
  const char* type;  // the raster it asks for
  unsigned colour_space, bits;
  const char* format;  // pdfrip's band format
};
const Mode kModes[] = {{"bi-level", "black_1", CUPS_CSPACE_K, 1, "mono"},
                       {"monochrome", "sgray_8", CUPS_CSPACE_SW, 8, "grey"},
                       {"color", "srgb_8", CUPS_CSPACE_SRGB, 24, "rgb"}};

// Pixels of a raw PBM, PGM or PPM file, as the raster carries them (PBM: a set bit is black).
std::vector<uint8_t> pnm_pixels(const fs::path& file, unsigned& width, unsigned& height) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  unsigned maxval = 1;
  in >> magic >> width >> height;
  if (magic != "P4") in >> maxval;
  in.get();
  const size_t row = magic == "P4" ? (width + 7) / 8 : magic == "P5" ? width : size_t(width) * 3;
  std::vector<uint8_t> pixels(row * height);
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  return pixels;
}

TEST(FilterOptions, JobOptionsOverThePrintersDefaultsAndBadValuesWarn) {
  TempFolder tmp;
  const fs::path ppd = tmp.path() / "driver.ppd", watermarks = tmp.path() / "marks";
  fs::create_directories(watermarks);
  write_text(ppd, driver_ppd(watermarks));
  write_text(watermarks / "logo.bmp", "BM");
  fs::create_symlink("/etc/hostname", watermarks / "linked.bmp");

  struct Case {
    std::string options;
    riprender::BandFormat format;
    int dpi;
    std::string media;
    size_t warnings;
  };
  using riprender::BandFormat;
  const Case cases[] = {
      {"", BandFormat::Rgb, 600, "iso_a4_210x297mm", 0},  // the PPD's defaults
      {"print-color-mode=bi-level Resolution=300dpi media=na_letter_8.5x11in", BandFormat::Mono, 300,
       "na_letter_8.5x11in", 0},
      {"print-color-mode=monochrome printer-resolution=1200x1200dpi PageSize=A5", BandFormat::Grey, 1200,
       "iso_a5_148x210mm", 0},
      // The PPD's colour model, when the job names it, over the colour mode the scheduler adds.
      {"ColorModel=Gray print-color-mode=color media=A3,tray-1", BandFormat::Grey, 600, "iso_a3_297x420mm", 0},
      {"print-color-mode=sepia Resolution=150dpi media=moon-size", BandFormat::Rgb, 600, "iso_a4_210x297mm", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::vector<std::string> warnings;
    pdfrip::FilterJob f = pdfrip::filter_job(c.options, ppd.string(), warnings);
    EXPECT_EQ(f.job.format, c.format);
    EXPECT_EQ(f.job.resolution, c.dpi);
    EXPECT_EQ(f.media, c.media);
    EXPECT_EQ(warnings.size(), c.warnings);
  }

  std::vector<std::string> warnings;
  pdfrip::FilterJob f = pdfrip::filter_job(
      "watermark-text=DRAFT watermark-angle=30 watermark-merge=overlay date-stamp thin-lines embolden-text=8 "
      "brightness=-20 contrast=15 bitmap-watermark=logo.bmp",
      ppd.string(), warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(f.job.stamps.watermark, "DRAFT");
  EXPECT_EQ(f.job.stamps.watermark_angle, 30);
  EXPECT_EQ(f.job.stamps.watermark_merge, "overlay");
  EXPECT_TRUE(f.job.stamps.date);  // a bare boolean is true
  EXPECT_TRUE(f.job.settings.thin_lines);
  EXPECT_EQ(f.job.settings.embolden_points, 8);
  EXPECT_EQ(f.job.settings.brightness, -20);
  EXPECT_EQ(f.job.settings.contrast, 15);
  EXPECT_EQ(f.job.stamps.bitmap, (watermarks / "logo.bmp").string());
  f = pdfrip::filter_job("page-ranges=2-3,5", ppd.string(), warnings);
  EXPECT_EQ(f.job.pages, (std::vector<int>{2, 3, 5}));

  // Bad values: a warning each and the printer's default, never a failed job. A picture is
  // taken from the printer's watermark folder only, and not through a link.
  warnings.clear();
  f = pdfrip::filter_job(
      "watermark-angle=steep watermark-merge=sideways date-stamp=perhaps thin-lines=2 embolden-text=99 "
      "brightness=101 contrast=x bitmap-watermark=../driver.ppd page-ranges=3-1",
      ppd.string(), warnings);
  EXPECT_EQ(warnings.size(), 9u);
  EXPECT_TRUE(f.job.pages.empty());
  EXPECT_EQ(f.job.stamps.watermark_angle, 45);
  EXPECT_EQ(f.job.stamps.watermark_merge, "blend");
  EXPECT_FALSE(f.job.stamps.date);
  EXPECT_FALSE(f.job.settings.thin_lines);
  EXPECT_EQ(f.job.settings.embolden_points, 0);
  EXPECT_EQ(f.job.settings.brightness, 0);
  EXPECT_EQ(f.job.settings.contrast, 0);
  EXPECT_TRUE(f.job.stamps.bitmap.empty());
  for (const char* name : {"/etc/hostname", "linked.bmp", "missing.bmp", ".hidden"}) {
    warnings.clear();
    f = pdfrip::filter_job(std::string("bitmap-watermark=") + name, ppd.string(), warnings);
    EXPECT_EQ(warnings.size(), 1u) << name;
    EXPECT_TRUE(f.job.stamps.bitmap.empty()) << name;
  }
  warnings.clear();
  f = pdfrip::filter_job("nodate-stamp bitmap-watermark=store bitmap-watermark-id=3", ppd.string(), warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(f.job.stamps.date);
  EXPECT_TRUE(f.bitmap_from_store);
  EXPECT_EQ(f.bitmap_id, 3);
}

// The filter's raster is the renderer's page, pixel for pixel, in each colour mode; copies repeat
// the document; one PAGE line per page sent.
TEST(Filter, RasterIsTheRenderersPageInEveryColourMode) {
  TempFolder tmp;
  const fs::path ppd = tmp.path() / "driver.ppd", pdf = tmp.path() / "drawing.pdf";
  write_text(ppd, driver_ppd(tmp.path()));
  write_text(pdf, pdf_document({kDrawing, "0.5 g 100 100 400 600 re f"}));
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.option);
    FilterRun run = run_filter(
        tmp, kPdfrip, std::string("print-color-mode=") + mode.option + " Resolution=300dpi media=na_letter_8.5x11in",
        pdf, ppd, 2);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_NE(run.messages.find("PAGE: 4 1\n"), std::string::npos) << run.messages;
    write_text(tmp.path() / "out.pwg", run.raster);
    std::vector<RasterPage> pages = read_pwg_raster(tmp.path() / "out.pwg");
    ASSERT_EQ(pages.size(), 4u);

    const std::string reference = (tmp.path() / "ref-%d.pnm").string();
    const std::string command =
        "'" + kPdfrip.string() + "' '" + pdf.string() + "' -q -r 300 -f " + mode.format + " -o '" + reference + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (size_t k = 0; k < pages.size(); ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const cups_page_header2_t& h = pages[k].header;
      EXPECT_EQ(h.cupsColorSpace, mode.colour_space);
      EXPECT_EQ(h.cupsBitsPerPixel, mode.bits);
      EXPECT_EQ(h.HWResolution[0], 300u);
      EXPECT_EQ(h.HWResolution[1], 300u);
      EXPECT_EQ(h.PageSize[0], 612u);
      EXPECT_EQ(h.PageSize[1], 792u);
      unsigned w = 0, hgt = 0;
      std::vector<uint8_t> want = pnm_pixels(tmp.path() / ("ref-" + std::to_string(k % 2 + 1) + ".pnm"), w, hgt);
      ASSERT_EQ(w, h.cupsWidth);
      ASSERT_EQ(hgt, h.cupsHeight);
      EXPECT_TRUE(pages[k].pixels == want);
    }
  }
}

// Pages take the job's paper: a landscape page turns onto portrait paper, a larger one shrinks to
// fit, and both are centred.
TEST(Filter, PagesArePlacedOnThePaper) {
  TempFolder tmp;
  const fs::path ppd = tmp.path() / "driver.ppd", pdf = tmp.path() / "wide.pdf";
  write_text(ppd, driver_ppd(tmp.path()));
  // A landscape A3 page filled black but for a white band along its left edge.
  write_text(pdf, pdf_document({"0 g 100 0 1091 842 re f"}, 1191, 842));
  FilterRun run = run_filter(tmp, kPdfrip, "print-color-mode=monochrome Resolution=300dpi media=A4", pdf, ppd);
  ASSERT_EQ(run.status, 0) << run.messages;
  write_text(tmp.path() / "out.pwg", run.raster);
  std::vector<RasterPage> pages = read_pwg_raster(tmp.path() / "out.pwg");
  ASSERT_EQ(pages.size(), 1u);
  const RasterPage& page = pages[0];
  EXPECT_EQ(page.header.cupsWidth, 2480u);
  EXPECT_EQ(page.header.cupsHeight, 3507u);
  // Turned a quarter clockwise, the white band runs along the top; A3 shrinks onto A4 exactly.
  EXPECT_EQ(ink(page, 0.01, 0.005, 0.99, 0.07), 0);
  EXPECT_GT(ink(page, 0.01, 0.1, 0.99, 0.99), 0.99);
}

TEST(Filter, DamagedDocumentSendsNothingAndSaysWhy) {
  TempFolder tmp;
  const fs::path ppd = tmp.path() / "driver.ppd", pdf = tmp.path() / "damaged.pdf";
  write_text(ppd, driver_ppd(tmp.path()));
  fs::copy_file(fs::path(PDF_FIXTURES_DIR) / "damaged_truncated.pdf", pdf);
  FilterRun run = run_filter(tmp, kPdfrip, "watermark-text=DRAFT", pdf, ppd);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.raster.empty());
  EXPECT_NE(run.messages.find("ERROR: "), std::string::npos) << run.messages;
  EXPECT_EQ(run.messages.find("PAGE:"), std::string::npos);

  // A queue that wants another format than PWG raster has the wrong driver.
  write_text(pdf, pdf_document({kDrawing}));
  setenv("FINAL_CONTENT_TYPE", "application/vnd.cups-pdf", 1);
  run = run_filter(tmp, kPdfrip, "", pdf, ppd);
  unsetenv("FINAL_CONTENT_TYPE");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.raster.empty());
  EXPECT_NE(run.messages.find("ERROR: this filter writes image/pwg-raster"), std::string::npos) << run.messages;

  write_text(pdf, "");
  run = run_filter(tmp, kPdfrip, "", pdf, ppd);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.raster.empty());
  EXPECT_NE(run.messages.find("ERROR: the job holds no document"), std::string::npos) << run.messages;
}

// The install step: the program and its libraries under the prefix, the PPD file with the
// prefix's watermark folder, and the filter linked where the print system runs filters from;
// the filter runs from there.
TEST(Filter, InstallPutsTheDriverWhereThePrintSystemFindsIt) {
  TempFolder tmp;
  const fs::path stage = tmp.path() / "stage", prefix = "/opt/morvane-test";
  const std::string command = "DESTDIR='" + stage.string() +
                              "' '" CMAKE_COMMAND "' --install '" BUILD_DIR "' --component cups --prefix " +
                              prefix.string() + " > '" + (tmp.path() / "install.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_text(tmp.path() / "install.log");
  const fs::path root = stage / prefix.relative_path();
  for (const char* file :
       {"bin/pdfrip", "lib/libmorvane.so", "lib/libdither.so", "lib/libzorbel.so", "share/ppd/morvane/morvane.ppd"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  EXPECT_TRUE(fs::is_directory(root / "share/morvane/watermarks"));
  const fs::path link = stage / fs::path(CUPS_SERVERBIN_DIR).relative_path() / "filter/pdfrip";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), prefix / "bin/pdfrip");
  const std::string ppd = read_text(root / "share/ppd/morvane/morvane.ppd");
  EXPECT_NE(ppd.find("*MorvaneWatermarkFolder: \"/opt/morvane-test/share/morvane/watermarks\""), std::string::npos);
  EXPECT_NE(ppd.find("*cupsFilter2: \"application/pdf image/pwg-raster 0 pdfrip\""), std::string::npos);

  // The staged program finds its libraries and modules beside itself.
  const fs::path pdf = tmp.path() / "page.pdf";
  write_text(pdf, pdf_document({kDrawing}));
  FilterRun run =
      run_filter(tmp, root / "bin/pdfrip", "Resolution=300dpi", pdf, root / "share/ppd/morvane/morvane.ppd");
  ASSERT_EQ(run.status, 0) << run.messages;
  write_text(tmp.path() / "out.pwg", run.raster);
  EXPECT_EQ(read_pwg_raster(tmp.path() / "out.pwg").size(), 1u);
}

// A queue with the driver's PPD on a private cupsd, printing to an IPP printer that keeps what it
// receives. The filter reaches cupsd through a small script that starts the build's pdfrip,
// which finds its modules beside itself.
class DriverQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path filter = tmp_.path() / "pdfrip-filter";
    write_text(filter, "#!/bin/bash\nexec '" + kPdfrip.string() + "' \"$@\"\n", fs::perms(0755));
    ppd_ = tmp_.path() / "driver.ppd";
    write_text(ppd_, driver_ppd(tmp_.path() / "marks", platform_root_));
    fs::create_directories(tmp_.path() / "marks");
    fs::create_directories(platform_root_);
    fs::permissions(platform_root_, fs::perms(0755));
    bus_ = std::make_unique<SystemBus>(tmp_.path());
    printer_ = std::make_unique<IppPrinter>(*bus_, tmp_.path(), "office", "image/pwg-raster");
    cupsd_ = std::make_unique<Cupsd>(tmp_.path(), std::vector<std::pair<std::string, fs::path>>{{"pdfrip", filter}});
    cupsd_->add_queue("office", printer_->uri(), ppd_, {"printer-error-policy=abort-job"});
  }

  fs::path document(const std::string& name, const std::string& pdf) {
    const fs::path path = tmp_.path() / name;
    write_text(path, pdf);
    return path;
  }

  // Prints the document with the options; the pages that reached the printer.
  std::vector<RasterPage> print(const fs::path& file, const std::vector<std::string>& options) {
    const size_t before = printer_->documents().size();
    const int job = cupsd_->submit("office", file, options);
    const Cupsd::JobEnd end = cupsd_->wait_for_job(job);
    EXPECT_EQ(end, Cupsd::JobEnd::completed) << to_string(end) << "\n" << cupsd_->error_log();
    if (end != Cupsd::JobEnd::completed) return {};
    printer_->wait_for_documents(before + 1);
    return read_pwg_raster(printer_->documents().back());
  }

  TempFolder tmp_;
  fs::path ppd_, platform_root_ = tmp_.path() / "platform";
  std::unique_ptr<SystemBus> bus_;
  std::unique_ptr<IppPrinter> printer_;
  std::unique_ptr<Cupsd> cupsd_;
};

// A blank page with a watermark and the date line, in each colour mode: the raster type, size
// and resolution asked for, the watermark's ink across the centre, the date's at the foot, and
// paper elsewhere.
TEST_F(DriverQueue, WatermarkAndDateReachThePrinterInEveryColourMode) {
  const fs::path blank = document("blank.pdf", pdf_document({""}, 595, 842));
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.option);
    std::vector<RasterPage> pages = print(blank, {"watermark-text=DRAFT", "date-stamp", "Resolution=300dpi",
                                                  std::string("print-color-mode=") + mode.option});
    ASSERT_EQ(pages.size(), 1u);
    const RasterPage& page = pages[0];
    const cups_page_header2_t& h = page.header;
    EXPECT_EQ(h.cupsColorSpace, mode.colour_space);
    EXPECT_EQ(h.cupsBitsPerPixel, mode.bits);
    EXPECT_EQ(h.HWResolution[0], 300u);
    EXPECT_EQ(h.cupsWidth, 2480u);  // A4, the PPD's default paper
    EXPECT_EQ(h.cupsHeight, 3507u);
    const int grey = 230;  // the watermark is a light grey
    EXPECT_GT(ink(page, 0.3, 0.4, 0.7, 0.6, grey), 0.02);
    EXPECT_EQ(ink(page, 0.0, 0.0, 0.25, 0.25, 255), 0);
    EXPECT_EQ(ink(page, 0.75, 0.75, 1.0, 0.94, 255), 0);
    // The date line: black text in the page's last 12 mm, right-aligned.
    EXPECT_GT(ink(page, 0.6, 0.96, 0.95, 0.98), 0.01);
    EXPECT_EQ(ink(page, 0.0, 0.96, 0.3, 0.98, 255), 0);
  }
}

// bitmap-watermark=store: the bitmap of the ID that the job (or the printer's default) names, in
// the user-side library's store of this printer.
TEST_F(DriverQueue, BitmapWatermarkComesFromThePrintersStore) {
  const fs::path blank = document("blank.pdf", pdf_document({""}, 595, 842));
  const std::string zorbel = (kPdfrip.parent_path() / "zorbel").string();
  const std::string command = "WINPLATFORM_ROOT='" + platform_root_.string() + "' '" + zorbel +
                              "' --folders Zorbel office add '" +
                              (fs::path(IMAGING_DATA_DIR) / "bmp/g/rgb24.bmp").string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<RasterPage> pages = print(blank, {"bitmap-watermark=store", "bitmap-watermark-merge=overlay",
                                                "Resolution=300dpi", "print-color-mode=color"});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(ink(pages[0], 0.45, 0.45, 0.55, 0.55, 250), 0.1) << cupsd_->error_log();
  EXPECT_EQ(ink(pages[0], 0.0, 0.0, 0.2, 0.2, 255), 0);
  // An ID the store does not hold: a warning, and the page without the picture.
  pages = print(blank, {"bitmap-watermark=store", "bitmap-watermark-id=4", "Resolution=300dpi"});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(ink(pages[0], 0.0, 0.0, 1.0, 1.0, 255), 0);
  EXPECT_NE(cupsd_->error_log().find("ignoring bitmap-watermark=store"), std::string::npos);
}

// A damaged document ends its job with the filter's error and sends nothing; the next job prints.
TEST_F(DriverQueue, DamagedDocumentAbortsItsJobAndTheQueueGoesOn) {
  const fs::path damaged = tmp_.path() / "damaged.pdf";
  fs::copy_file(fs::path(PDF_FIXTURES_DIR) / "damaged_truncated.pdf", damaged);
  fs::permissions(damaged, fs::perms(0644));
  const int job = cupsd_->submit("office", damaged, {"watermark-text=DRAFT"});
  const Cupsd::JobEnd end = cupsd_->wait_for_job(job);
  EXPECT_TRUE(end == Cupsd::JobEnd::aborted || end == Cupsd::JobEnd::stopped) << to_string(end);
  const std::string log = cupsd_->error_log();
  EXPECT_NE(log.find("[Job " + std::to_string(job) + "] cannot open the document"), std::string::npos) << log;
  EXPECT_TRUE(printer_->documents().empty());

  cupsd_->run({"cupsenable", "office"});
  std::vector<RasterPage> pages = print(document("two.pdf", pdf_document({kDrawing, kDrawing})), {"Resolution=300dpi"});
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_EQ(printer_->documents().size(), 1u);
}

// A print farm: a front cupsd whose class has a raw queue on each of two render nodes, each node
// a cupsd with the driver and its own IPP printer. Jobs go to the members in turn; a node whose
// cupsd dies takes no more jobs, the job handed to it goes to the other node, and every page
// arrives once.
TEST(PrintFarm, JobsSpreadOverTheNodesAndADeadNodesJobGoesToTheOther) {
  TempFolder tmp;
  const fs::path filter = tmp.path() / "pdfrip-filter", ppd = tmp.path() / "driver.ppd";
  write_text(filter, "#!/bin/bash\nexec '" + kPdfrip.string() + "' \"$@\"\n", fs::perms(0755));
  write_text(ppd, driver_ppd(tmp.path()));
  SystemBus bus(tmp.path());
  struct Node {
    std::unique_ptr<IppPrinter> printer;
    std::unique_ptr<Cupsd> cupsd;
  };
  Node nodes[2];
  for (Node& node : nodes) {
    node.printer = std::make_unique<IppPrinter>(bus, tmp.path(), "office", "image/pwg-raster");
    node.cupsd = std::make_unique<Cupsd>(tmp.path(), std::vector<std::pair<std::string, fs::path>>{{"pdfrip", filter}});
    node.cupsd->add_queue("office", node.printer->uri(), ppd, {"printer-error-policy=abort-job"});
  }
  Cupsd front(tmp.path());
  for (int k = 0; k < 2; ++k) {
    const std::string member = "node" + std::to_string(k + 1);
    const std::string uri = "ipp://" + nodes[k].cupsd->server() + "/printers/office";
    // Raw: the front hands the document on as it came, and the node renders it.
    for (std::vector<std::string> argv : {std::vector<std::string>{"lpadmin", "-p", member, "-E", "-v", uri, "-m",
                                                                   "raw", "-o", "cupsSNMPSupplies=false"},
                                          std::vector<std::string>{"lpadmin", "-p", member, "-c", "farm"}}) {
      cups_test::Run run = front.run(argv);
      ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
  }
  for (const char* command : {"cupsenable", "cupsaccept"}) ASSERT_EQ(front.run({command, "farm"}).status, 0);

  std::vector<fs::path> documents;
  for (int k = 1; k <= 6; ++k) {
    documents.push_back(tmp.path() / ("farm-" + std::to_string(k) + ".pdf"));
    write_text(documents.back(), pdf_document({kDrawing, ""}, 595, 842));
  }
  auto print = [&](size_t first, size_t last) {
    std::vector<int> jobs;
    for (size_t k = first; k < last; ++k)
      jobs.push_back(front.submit("farm", documents[k], {"Resolution=300dpi", "print-color-mode=bi-level"}));
    for (int job : jobs) {
      const Cupsd::JobEnd end = front.wait_for_job(job);
      EXPECT_EQ(end, Cupsd::JobEnd::completed) << to_string(end) << front.error_log();
    }
  };
  print(0, 3);
  nodes[0].printer->wait_for_documents(1);
  nodes[1].printer->wait_for_documents(1);
  const size_t before_kill = nodes[0].printer->documents().size();
  nodes[0].cupsd->kill();
  print(3, 6);
  EXPECT_EQ(nodes[0].printer->documents().size(), before_kill);  // a dead node takes nothing more
  // The job handed to the dead node came back and went to the other one.
  EXPECT_NE(front.error_log().find("Retrying job on another printer"), std::string::npos);

  // Every job's pages exactly once, on one printer or the other.
  std::map<std::string, int> arrived;
  size_t pages = 0;
  for (Node& node : nodes)
    for (const fs::path& document : node.printer->documents()) {
      const std::string name = document.filename().string();
      const size_t at = name.find("farm-");
      ASSERT_NE(at, std::string::npos) << name;
      ++arrived[name.substr(at, 6)];
      std::vector<RasterPage> raster = read_pwg_raster(document);
      EXPECT_EQ(raster.size(), 2u) << name;
      pages += raster.size();
    }
  EXPECT_EQ(arrived.size(), 6u);
  for (const auto& [job, count] : arrived) EXPECT_EQ(count, 1) << job;
  EXPECT_EQ(pages, 12u);
}

}  // namespace
}  // namespace cups_test
