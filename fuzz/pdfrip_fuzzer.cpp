// PDF documents from outside bytes: opening, repairing, recording and drawing the first page in
// bands through the raster module must end in a page or a clear error, never a crash, and a
// failed job leaves no file.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_root.h"
#include "page_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The job loads and unloads the modules; the fuzzer keeps counters inside them, so they stay
  // mapped for the whole run.
  static void* const kept[] = {dlopen(MORVANE_MODULE, RTLD_NOW | RTLD_NODELETE),
                               dlopen(DITHER_MODULE, RTLD_NOW | RTLD_NODELETE)};
  if (!kept[0] || !kept[1]) std::abort();
  const std::filesystem::path folder = fuzz::platform_root();
  const std::string input = (folder / "input.pdf").string(), output = (folder / "page.pnm").string();
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) std::abort();
  }
  pdfrip::JobOptions job;
  job.input = input;
  job.output = output;
  job.pages = {1};
  job.resolution = 36;
  job.band_height = 24;
  job.format = size % 3 == 0   ? riprender::BandFormat::Mono
               : size % 3 == 1 ? riprender::BandFormat::Grey
                               : riprender::BandFormat::Rgb;
  job.output_format = riprender::OutputFormat::Pnm;
  job.module_path = MORVANE_MODULE;
  job.dither_path = DITHER_MODULE;
  const pdfrip::JobResult result = pdfrip::run_job(job);
  std::error_code ec;
  const bool written = std::filesystem::exists(output, ec);
  if (result.outcome == pdfrip::JobOutcome::Done) {
    if (!written || result.pages.size() != 1) std::abort();
  } else if (written || result.message.empty()) {
    std::abort();
  }
  std::filesystem::remove(output, ec);
  return 0;
}
