// The private print system end to end: a PWG raster file of our own through cupsd to the IPP
// printer, read back unchanged, and nothing of it left running or listening afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/cups/print_system.h"

namespace cups_test {
namespace {

namespace fs = std::filesystem;

struct PageSpec {
  const char* media;
  const char* type;  // PWG raster type
  int dpi;
};

// The page's pixels: a pattern that differs in every byte of a row and from row to row.
std::vector<uint8_t> pattern(const cups_page_header2_t& header, int seed) {
  std::vector<uint8_t> pixels(size_t(header.cupsBytesPerLine) * header.cupsHeight);
  for (size_t y = 0; y < header.cupsHeight; ++y)
    for (size_t x = 0; x < header.cupsBytesPerLine; ++x)
      pixels[y * header.cupsBytesPerLine + x] = uint8_t(x * 7 + y * 13 + seed * 101 + (x * y) / 5);
  return pixels;
}

// Writes the pages as a PWG raster file; their headers and pixels as written.
std::vector<RasterPage> write_pwg(const fs::path& file, const std::vector<PageSpec>& specs) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  std::vector<RasterPage> pages;
  for (const auto& spec : specs) {
    RasterPage page{};
    const pwg_media_t* media = pwgMediaForPWG(spec.media);
    EXPECT_NE(media, nullptr) << spec.media;
    if (!media || !cupsRasterInitPWGHeader(&page.header, const_cast<pwg_media_t*>(media), spec.type, spec.dpi, spec.dpi,
                                           "one-sided", "normal"))
      break;
    page.pixels = pattern(page.header, int(pages.size()));
    EXPECT_TRUE(cupsRasterWriteHeader2(raster, &page.header));
    EXPECT_EQ(cupsRasterWritePixels(raster, page.pixels.data(), unsigned(page.pixels.size())), page.pixels.size());
    pages.push_back(std::move(page));
  }
  cupsRasterClose(raster);
  close(fd);
  return pages;
}

TEST(PrintSystem, RasterPagesReachThePrinterUnchangedAndNothingIsLeftRunning) {
  pid_t bus_pid = -1, printer_pid = -1, cupsd_pid = -1;
  int printer_port = 0, cupsd_port = 0;
  fs::path folder_path;
  {
    TempFolder folder;
    folder_path = folder.path();
    SystemBus bus(folder.path());
    IppPrinter printer(bus, folder.path(), "smoke");
    Cupsd cupsd(folder.path());
    bus_pid = bus.pid(), printer_pid = printer.pid(), cupsd_pid = cupsd.pid();
    printer_port = printer.port(), cupsd_port = cupsd.port();
    EXPECT_TRUE(listens_on(cupsd_pid, cupsd_port));

    cupsd.add_queue("smoke", printer.uri(), {});
    fs::path file = folder.path() / "pages.pwg";
    auto written = write_pwg(file, {{"na_index-3x5_3x5in", "srgb_8", 72}, {"iso_a7_74x105mm", "sgray_8", 100}});
    ASSERT_EQ(written.size(), 2u);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);

    int job = cupsd.submit("smoke", file);
    Cupsd::JobEnd end = cupsd.wait_for_job(job);
    ASSERT_EQ(end, Cupsd::JobEnd::completed) << to_string(end) << "\n" << cupsd.error_log();
    printer.wait_for_documents(1);
    auto documents = printer.documents();
    ASSERT_EQ(documents.size(), 1u);

    auto pages = read_pwg_raster(documents[0]);
    ASSERT_EQ(pages.size(), written.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const auto &got = pages[i].header, &want = written[i].header;
      EXPECT_EQ(got.cupsWidth, want.cupsWidth);
      EXPECT_EQ(got.cupsHeight, want.cupsHeight);
      EXPECT_EQ(got.HWResolution[0], want.HWResolution[0]);
      EXPECT_EQ(got.PageSize[0], want.PageSize[0]);
      EXPECT_EQ(got.PageSize[1], want.PageSize[1]);
      EXPECT_EQ(got.cupsColorSpace, want.cupsColorSpace);
      EXPECT_EQ(got.cupsBitsPerPixel, want.cupsBitsPerPixel);
      EXPECT_TRUE(pages[i].pixels == written[i].pixels);
    }
  }
  // Every process was ended and waited for, so its id names nothing any more (a zombie would
  // still answer), and nothing listens on the ports or is left in the folder.
  for (pid_t pid : {bus_pid, printer_pid, cupsd_pid}) {
    EXPECT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1) << pid;
  }
  EXPECT_FALSE(port_in_use(printer_port));
  EXPECT_FALSE(port_in_use(cupsd_port));
  EXPECT_FALSE(fs::exists(folder_path));
}

// A filter handed to the scheduler runs for the queues whose PPD names it, as the lp user: a
// shell script that passes PWG raster through and says who it runs as. Nothing but the copy the
// scheduler's folder holds has to satisfy its checks.
TEST(PrintSystem, FiltersRunAsTheLpUser) {
  TempFolder folder;
  fs::path script = folder.path() / "passthrough.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                           "echo \"INFO: passthrough as $(id -un) for job $1\" >&2\n"
                           "if [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n";
  fs::path ppd = folder.path() / "passthrough.ppd";
  std::ofstream(ppd) << R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Test"
*Product: "(Passthrough)"
*ModelName: "Passthrough"
*ShortNickName: "Passthrough"
*NickName: "Passthrough"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "image/pwg-raster image/pwg-raster 0 passthrough"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A5
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageSize
*DefaultPageRegion: A5
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*DefaultImageableArea: A5
*ImageableArea A5/A5: "0 0 420 595"
*DefaultPaperDimension: A5
*PaperDimension A5/A5: "420 595"
)ppd";
  SystemBus bus(folder.path());
  IppPrinter printer(bus, folder.path(), "filtered");
  Cupsd cupsd(folder.path(), {{"passthrough", script}});
  cupsd.add_queue("filtered", printer.uri(), ppd);
  fs::path file = folder.path() / "page.pwg";
  auto written = write_pwg(file, {{"iso_a5_148x210mm", "sgray_8", 36}});
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  int job = cupsd.submit("filtered", file);
  ASSERT_EQ(cupsd.wait_for_job(job), Cupsd::JobEnd::completed) << cupsd.error_log();
  printer.wait_for_documents(1);
  auto pages = read_pwg_raster(printer.documents().back());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].pixels == written[0].pixels);
  // Started by root, cupsd runs filters as lp; started by anyone else, as that user.
  std::string user = getuid() == 0 ? "lp" : getpwuid(getuid())->pw_name;
  EXPECT_NE(cupsd.error_log().find("passthrough as " + user + " for job " + std::to_string(job)), std::string::npos)
      << cupsd.error_log();
}

TEST(PrintSystem, ReadingRefusesDamagedRaster) {
  TempFolder folder;
  fs::path file = folder.path() / "page.pwg";
  auto written = write_pwg(file, {{"na_index-3x5_3x5in", "sgray_8", 72}});
  ASSERT_EQ(read_pwg_raster(file).size(), 1u);

  fs::path cut = folder.path() / "cut.pwg";
  fs::copy_file(file, cut);
  fs::resize_file(cut, fs::file_size(file) / 2);
  EXPECT_THROW(read_pwg_raster(cut), std::runtime_error);

  fs::path other = folder.path() / "other.pwg";
  std::ofstream(other) << "%PDF-1.4 not a raster stream\n";
  EXPECT_THROW(read_pwg_raster(other), std::runtime_error);
}

// A node dying: the scheduler and the backend it started for a job (in a process group of its
// own) end at once.
TEST(PrintSystem, AKilledSchedulerTakesItsJobsWithIt) {
  TempFolder folder;
  SystemBus bus(folder.path());
  IppPrinter printer(bus, folder.path(), "gone");
  Cupsd cupsd(folder.path());
  cupsd.add_queue("gone", printer.uri(), {});
  printer.stop();  // the backend now waits for the printer to come back
  fs::path file = folder.path() / "page.pwg";
  write_pwg(file, {{"na_index-3x5_3x5in", "sgray_8", 72}});
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  cupsd.submit("gone", file);

  std::vector<pid_t> below;
  auto limit = std::chrono::steady_clock::now() + kSafetyLimit;
  while ((below = descendants(cupsd.pid())).empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(below.empty()) << cupsd.error_log();
  pid_t pid = cupsd.pid();
  int port = cupsd.port();
  cupsd.kill();
  EXPECT_FALSE(process_alive(pid));
  for (pid_t child : below) EXPECT_FALSE(process_alive(child)) << child;
  EXPECT_FALSE(port_in_use(port));
  EXPECT_NE(cupsd.run({"lpstat", "-r"}).out.find("not running"), std::string::npos);
}

}  // namespace
}  // namespace cups_test
