// pdfrip as a filter of the print system: a PDF job in, PWG raster out, every page drawn band by
// band through the raster module with the job's stamps and the module's settings.
#pragma once

#include <string>
#include <vector>

#include "page_job.h"

namespace pdfrip {

// Whether the print system started the program as a filter: printer, job number, user, title,
// copies, options and an optional file, with the job's content type in the environment.
bool called_as_cups_filter(int argc, char** argv);

// What a job's options and the printer's defaults ask of the filter.
struct FilterJob {
  JobOptions job;
  std::string media;  // the paper's PWG name, as iso_a4_210x297mm
  std::string raster_type;  // black_1, sgray_8 or srgb_8
  int copies = 1;
  int bitmap_id = 1;  // the store's bitmap for bitmap-watermark=store
  bool bitmap_from_store = false;
};

// The job's options ("name=value name ...", as the print system passes them) over the defaults
// of the printer's PPD file (`ppd_path`, may be empty). Values that are unknown or out of range
// are reported in `warnings` and the default is taken: a bad option never fails a job.
FilterJob filter_job(const std::string& options, const std::string& ppd_path, std::vector<std::string>& warnings);

// Runs the filter; the exit status for the print system (0, or 1 when the job failed).
int run_cups_filter(int argc, char** argv);

}  // namespace pdfrip
