// The print job that ZORBEL hands over in a settings file: reading it, and the device-mode
// record it names.
#pragma once

#include "job_settings.h"

#include <win/wingdi.h>

namespace companion {

// The companion's own result codes, written as "ErrorCode" into section "Result".
enum Code : LONG {
  kDone = 0,
  kNoJob = -1,            // no settings file, or it describes neither a bitmap nor the chart
  kNoDeviceMode = -2,     // the device-mode file named cannot be read in full
  kNoPrinter = zorbel::kCompanionNoPrinter,  // the printer context cannot be made
  kDocumentNotStarted = -4,
  kNotDrawn = -5,         // the bitmap or the chart cannot be drawn
  kDocumentNotEnded = -6,
};

// The settings file's path: what follows the program's own path and one blank on the command
// line, blanks and all. A line that does not start with the program's path (either separator)
// gives what follows its first argument.
bool SettingsPath(LPCWSTR command_line, LPCWSTR own_path, WCHAR (&path)[MAX_PATH]);

struct PrintOrder {
  WCHAR printer[MAX_PATH];
  WCHAR bitmap[520];      // empty for the chart
  bool chart;             // print type 1
  WORD draw_mode;
  bool has_device_mode;
  DEVMODEW device_mode;   // the record in its wide form
};

// Reads the job. kNoJob when the file does not describe one, kNoDeviceMode when the named
// device-mode file does not hold the bytes announced.
LONG ReadPrintOrder(LPCWSTR settings, PrintOrder& order);

// The public part of a device-mode record of `count` bytes in the 8-bit (wide = false) or wide
// form, as a wide record whose dmSize covers only the members the bytes held.
DEVMODEW WideDeviceMode(const BYTE* bytes, DWORD count, bool wide);

}  // namespace companion
