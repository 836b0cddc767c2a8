// The hand-off of print jobs to the companion program ZORBEL.EXE, which lies beside the library:
// a settings file describes the job, a second file holds the caller's device-mode record, both
// in a folder of the job's own, and the companion is started with the settings file's path and
// waited for.
#pragma once

#include <win/windef.h>

namespace zorbel {

// What differs between the two kinds of job.
struct PrintJob {
  bool data_job;          // the colour-patch chart (print type 1) rather than a bitmap
  WORD device_mode_type;  // bitmap job: 0 for the record's 8-bit form, 1 for its wide form
  WORD time_out;          // bitmap job: seconds, 0 for no limit; the data job waits 10 seconds
};

// Runs one job. The bitmap job answers 0, a negative code with its message number stored, or
// the companion's own negative code; the data job answers 0 or 1 and stores no message.
LONG RunPrintExe(LPCWSTR bitmap_path, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                 WORD draw_mode, const PrintJob& job, LPCWSTR temp_folder);

}  // namespace zorbel
