// Time per job through CUPS against pdfrip alone: a private print system (system bus, an IPP
// printer that keeps what it receives, a cupsd with the driver's queue) on loopback ports, and
// each document printed through it, against the same filter run on the same file by itself.
// Whole jobs, best of three, interleaved; the ratio is of times from the same run.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cups/print_system.h"

namespace {

namespace fs = std::filesystem;
using namespace cups_test;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads the whole file in binary mode, so the PPD's bytes reach the copy unchanged.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // The pdfrip binary and the source folder are required. With no documents named, the example PDF
  // below is used.
  if (argc < 3) {
    std::fprintf(stderr, "usage: cups_bench PDFRIP SOURCE_DIR [DOCUMENT.pdf...]\n");
    return 2;
  }
  const fs::path pdfrip = argv[1], source = argv[2];
  std::vector<fs::path> documents;
  for (int i = 3; i < argc; ++i) documents.push_back(argv[i]);
  if (documents.empty()) documents.push_back(source / "examples/xfig-howto.pdf");

  TempFolder tmp;
  const fs::path filter = tmp.path() / "pdfrip-filter", ppd = tmp.path() / "driver.ppd";
  // The filter is a script that execs pdfrip with the arguments cupsd gives it, so both timings
  // run the same binary.
  std::ofstream(filter) << "#!/bin/bash\nexec '" << pdfrip.string() << "' \"$@\"\n";
  fs::permissions(filter, fs::perms(0755));
  std::string text = read_text(source / "packaging/cups/morvane.ppd");
  // Only the first occurrence of each placeholder is replaced, and each is replaced by the
  // temporary folder.
  for (const char* mark : {"@WATERMARK_FOLDER@", "@PLATFORM_ROOT@"})
    text.replace(text.find(mark), std::string(mark).size(), tmp.path().string());
  std::ofstream(ppd) << text;
  fs::permissions(ppd, fs::perms(0644));

  // Built in dependency order: the bus, then the printer that receives on it, then cupsd, then the
  // queue pointing at the printer.
  SystemBus bus(tmp.path());
  IppPrinter printer(bus, tmp.path(), "office", "image/pwg-raster");
  Cupsd cupsd(tmp.path(), {{"pdfrip", filter}});
  // With abort-job, a filter error ends the job, which wait_for_job below then reports as not
  // completed.
  cupsd.add_queue("office", printer.uri(), ppd, {"printer-error-policy=abort-job"});

  std::printf("%-28s %5s %-10s %10s %10s %7s\n", "document", "pages", "mode", "alone s", "CUPS s", "ratio");
  for (const fs::path& document : documents) {
    const fs::path copy = tmp.path() / document.filename();
    fs::copy_file(document, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0644));
    for (const char* mode : {"bi-level", "monochrome", "color"}) {
      const std::string options = std::string("Resolution=600dpi print-color-mode=") + mode;
      // Starting at 1e9 lets the first round's time become the minimum. Each figure is the best of
      // three rounds.
      double alone = 1e9, through = 1e9;
      size_t pages = 0;
      for (int round = 0; round < 3; ++round) {
        // Runs the filter as CUPS would. argv[0] is the queue name via exec -a, followed by job id
        // 1, user, title, copies 1, the options and the file, with CONTENT_TYPE and PPD in the
        // environment. All output goes to /dev/null.
        const std::string command =
            "CONTENT_TYPE=application/pdf PPD='" + ppd.string() + "' bash -c 'exec -a office \"$0\" \"$@\"' '" +
            pdfrip.string() + "' 1 bench bench 1 '" + options + "' '" + copy.string() + "' > /dev/null 2> /dev/null";
        Clock::time_point start = Clock::now();
        const int status = std::system(command.c_str());
        alone = std::min(alone, seconds_since(start));
        // std::system returns a wait status, decoded here with WIFEXITED and WEXITSTATUS.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          std::fprintf(stderr, "cups_bench: the filter failed on %s\n", document.c_str());
          return 1;
        }
        // The count before submitting lets the wait below look for this job's own document.
        const size_t before = printer.documents().size();
        start = Clock::now();
        const int job = cupsd.submit("office", copy, {"Resolution=600dpi", std::string("print-color-mode=") + mode});
        if (cupsd.wait_for_job(job) != Cupsd::JobEnd::completed) {
          std::fprintf(stderr, "cups_bench: the job failed:\n%s\n", cupsd.error_log().c_str());
          return 1;
        }
        // The clock stops only once the printer holds the new document, not just when cupsd
        // reports the job completed.
        printer.wait_for_documents(before + 1);
        through = std::min(through, seconds_since(start));
        // Pages are counted from the newest document's PWG raster.
        pages = read_pwg_raster(printer.documents().back()).size();
        // Received files are deleted each round so they do not pile up across rounds and modes.
        for (const fs::path& kept : printer.documents()) fs::remove(kept);
      }
      // A ratio above 1 is the time CUPS adds over running the filter alone.
      std::printf("%-28s %5zu %-10s %10.2f %10.2f %7.2f\n", document.filename().c_str(), pages, mode, alone, through,
                  through / alone);
    }
  }
  return 0;
}
