// The print-job hand-off: settings file, device-mode file, the companion's command line, the
// wait and the clean-up. Every path ends by deleting the temporary files this job made.
#include "print_job.h"

#include "error_codes.h"
#include "kiv_man.h"
#include "module.h"
#include "wide_text.h"
#include "zorbel.h"

#include <win/winbase.h>

#include <iterator>

using namespace zorbel;

namespace {

constexpr DWORD kDataJobWait = 10000;  // milliseconds

// The result of a failed step: the bitmap job's code and message, the data job's 1.
LONG failure(const PrintJob& job, LONG code, LONG message) {
  if (job.data_job) return 1;
  set_pending_message(message);
  return code;
}

// Decimal text of a signed value, for the profile file.
void decimal(long long value, WCHAR (&text)[24]) {
  WCHAR digits[24];
  int n = 0;
  unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  do {
    digits[n++] = WCHAR(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int k = 0;
  if (value < 0) text[k++] = u'-';
  while (n) text[k++] = digits[--n];
  text[k] = 0;
}

// Writes the caller's device-mode bytes into the file. A file that cannot be opened is left
// empty and the job goes on; a write that fails or falls short fails the job.
bool write_device_mode(LPCWSTR path, const BYTE* bytes, DWORD count) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, count, &written, nullptr) && written == count;
  CloseHandle(file);
  return whole;
}

void write_keys(LPCWSTR settings, LPCWSTR device_file, DWORD count, LPCWSTR bitmap_path,
                LPCWSTR printer, WORD draw_mode, const PrintJob& job) {
  WCHAR number[24];
  WritePrivateProfileStringW(TEXT("Print"), TEXT("Devmode"), device_file, settings);
  decimal(LONG(count), number);  // the count as the platform's "%d" shows it
  WritePrivateProfileStringW(TEXT("Print"), TEXT("DevSize"), number, settings);
  if (job.data_job) {
    WritePrivateProfileStringW(TEXT("Print"), TEXT("PrintType"), TEXT("1"), settings);
  } else {
    decimal(job.device_mode_type, number);
    WritePrivateProfileStringW(TEXT("Print"), TEXT("DevType"), number, settings);
    if (bitmap_path) WritePrivateProfileStringW(TEXT("Print"), TEXT("FileName"), bitmap_path, settings);
  }
  if (printer) WritePrivateProfileStringW(TEXT("Print"), TEXT("PrinterName"), printer, settings);
  decimal(draw_mode, number);
  WritePrivateProfileStringW(TEXT("Print"), TEXT("DrawMode"), number, settings);
  WritePrivateProfileStringW(TEXT("Result"), TEXT("Run"), TEXT("1"), settings);
}

// The companion's full path: the library's folder, "\" and "ZORBEL.EXE". False when the
// library's path holds no separator or does not fit its buffer, since a cut path would name
// another program.
bool companion_path(WCHAR (&program)[MAX_PATH + 12]) {
  WCHAR own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module_instance(), own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const long cut = last_separator(own);
  if (cut < 0) return false;
  own[cut] = 0;
  return wide_copy(program, std::size(program), own) &&
         wide_append(program, std::size(program), TEXT("\\ZORBEL.EXE"));
}

// Starts the companion and waits for it. Returns 0 when it ended, or the failure's code.
LONG start_and_wait(LPCWSTR settings, const PrintJob& job) {
  WCHAR program[MAX_PATH + 12];
  if (!companion_path(program)) return failure(job, kCompanionNotStarted, kMesPrintHandOff);
  WCHAR command_line[MAX_PATH + 12 + 1 + MAX_PATH];
  wide_copy(command_line, std::size(command_line), program);
  wide_append(command_line, std::size(command_line), TEXT(" "));
  wide_append(command_line, std::size(command_line), settings);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program, command_line, nullptr, nullptr, TRUE,
                      CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return failure(job, kCompanionNotStarted, kMesPrintHandOff);

  const DWORD wait = job.data_job ? kDataJobWait
                     : job.time_out ? DWORD(job.time_out) * 1000
                                    : INFINITE;
  const DWORD waited = WaitForSingleObject(process.hProcess, wait);
  // The handles go in every case; closing them leaves a companion that still runs running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A wait that failed has not seen the companion end: its job may not be done, and the
  // temporary files are about to go.
  if (waited != WAIT_OBJECT_0) return failure(job, kCompanionTimedOut, kMesCompanionTimedOut);
  return kOk;
}

}  // namespace

namespace zorbel {

LONG RunPrintExe(LPCWSTR bitmap_path, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                 WORD draw_mode, const PrintJob& job, LPCWSTR temp_folder) {
  WCHAR settings[MAX_PATH] = {}, device_file[MAX_PATH] = {};
  LONG result = kOk;
  if (!GetTempFileNameW(temp_folder, TEXT("KIV"), 0, settings)) {
    settings[0] = 0;
    result = failure(job, kNoSettingsFileName, kMesPrintHandOff);
  } else if (device_mode && count != 0 && !GetTempFileNameW(temp_folder, TEXT("Dev"), 0, device_file)) {
    device_file[0] = 0;
    result = failure(job, kNoDeviceModeFileName, kMesPrintHandOff);
  } else if (device_file[0] && !write_device_mode(device_file, device_mode, count)) {
    result = failure(job, kWriteDeviceMode, kMesPrintHandOff);
  } else {
    write_keys(settings, device_file, count, bitmap_path, printer, draw_mode, job);
    result = start_and_wait(settings, job);
    if (result == kOk) {
      // A missing key is success. The data job's companion reports the same way; a failure it
      // reports is the job's failure.
      const LONG reported = LONG(GetPrivateProfileIntW(TEXT("Result"), TEXT("ErrorCode"), 0, settings));
      if (reported < 0) result = failure(job, reported, kMesPrintHandOff);
      else if (!job.data_job) result = reported;
    }
  }
  if (settings[0]) DeleteFileW(settings);
  if (device_file[0]) DeleteFileW(device_file);
  return result;
}

}  // namespace zorbel

namespace {

LONG print_bitmap(HKIVMAN handle, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                  WORD draw_mode, WORD time_out, WORD device_mode_type) {
  WCHAR bitmap[CFileMan::kPathChars];
  if (LONG result = static_cast<CKivMan*>(handle)->store().GetBmpPath(bitmap)) return result;
  WCHAR temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) {
    set_pending_message(kMesPrintHandOff);
    return kNoTempFolder;
  }
  const PrintJob job{false, device_mode_type, time_out};
  return RunPrintExe(bitmap[0] ? bitmap : nullptr, printer, device_mode, count, draw_mode, job, temp);
}

}  // namespace

KIVAPI LONG WINAPI kivPrintBmp(HKIVMAN handle, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                               WORD draw_mode, WORD time_out) {
  if (!handle) return kNullPrintBmp;
  return print_bitmap(handle, printer, device_mode, count, draw_mode, time_out, 0);
}

KIVAPI LONG WINAPI kivPrintBmpW(HKIVMAN handle, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                                WORD draw_mode, WORD time_out) {
  if (!handle) return kNullPrintBmpW;
  return print_bitmap(handle, printer, device_mode, count, draw_mode, time_out, 1);
}

KIVAPI LONG WINAPI kivPrintData(LONG type, HPRINTMAN print_manager, LPCWSTR printer,
                                const BYTE* device_mode, DWORD count, WORD draw_mode) {
  if (type != 1 || !print_manager) return 1;
  WCHAR temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return 1;
  const PrintJob job{true, 0, 0};
  return RunPrintExe(nullptr, printer, device_mode, count, draw_mode, job, temp);
}
