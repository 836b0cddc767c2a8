// The print-job hand-off: the job's folder, settings file and device-mode file, the companion's
// command line, the wait and the report. Every path ends by removing the job's folder whole.
#include "companion_job.h"

#include "bitmap_store.h"
#include "error_codes.h"
#include "job_settings.h"
#include "manager.h"
#include "module.h"
#include "random_name.h"
#include "wide_text.h"
#include "zorbel.h"

#include <win/aclapi.h>
#include <win/winbase.h>

#include <iterator>

using namespace zorbel;

namespace {

constexpr DWORD kDataJobWait = 10000;  // milliseconds
constexpr int kFolderTries = 8;
constexpr size_t kEscapedPathChars = 3 * CFileMan::kPathChars + 1;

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

// A line break would end the value's line and start another: a key of its own.
bool one_line(LPCWSTR text) {
  for (; text && *text; ++text)
    if (*text == u'\r' || *text == u'\n') return false;
  return true;
}

// The job's own folder below the temporary folder, holding both files: a name nobody can guess,
// created new (never a folder or link that is there already) and open to its owner alone, so
// that nobody else can read, replace or add anything in it. It goes whole, with whatever is in
// it, when the job ends: a companion that outlived its time-out then finds no folder to write
// into, and leaves nothing behind.
class JobFolder {
 public:
  JobFolder() = default;
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;
  ~JobFolder() {
    for (int attempt = 0; attempt < 3 && path_[0] && PathExists(path_); ++attempt) DeleteFolderTree(path_);
  }

  bool make(LPCWSTR temp_folder) {
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    PSID owner = nullptr;
    if (!AllocateAndInitializeSid(&creator, 1, SECURITY_CREATOR_OWNER_RIGHTS_RID, 0, 0, 0, 0, 0, 0, 0, &owner))
      return false;
    EXPLICIT_ACCESS_W entry = {};
    entry.grfAccessPermissions = GENERIC_ALL;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(owner);
    PACL acl = nullptr;
    bool made = false;
    SECURITY_DESCRIPTOR descriptor;
    if (SetEntriesInAclW(1, &entry, nullptr, &acl) == ERROR_SUCCESS &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
      SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
      for (int attempt = 0; attempt < kFolderTries && !made; ++attempt) {
        if (!random_name(temp_folder)) break;
        made = CreateDirectoryW(path_, &attributes) != FALSE;
        if (!made && GetLastError() != ERROR_ALREADY_EXISTS) break;
      }
    }
    if (acl) LocalFree(acl);
    FreeSid(owner);
    if (!made) path_[0] = 0;
    return made;
  }

  LPCWSTR path() const { return path_; }

 private:
  // The temporary folder, "KIV" and 16 hexadecimal digits drawn from the system's generator.
  bool random_name(LPCWSTR temp_folder) {
    const size_t length = wide_length(temp_folder);
    const bool separated = length && is_separator(temp_folder[length - 1]);
    return wide_copy(path_, MAX_PATH, temp_folder) && (separated || wide_append(path_, MAX_PATH, TEXT("\\"))) &&
           wide_append(path_, MAX_PATH, TEXT("KIV")) && append_random_digits(path_, MAX_PATH);
  }

  WCHAR path_[MAX_PATH] = {};
};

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

// Writes the job's keys in their order. False when a key could not be written, or a value
// would not stay on its line: the companion must never find a job other than this one.
bool write_keys(LPCWSTR settings, LPCWSTR device_file, DWORD count, LPCWSTR bitmap_path,
                LPCWSTR printer, WORD draw_mode, const PrintJob& job) {
  auto put = [settings](LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return one_line(value) && WritePrivateProfileStringW(section, key, value, settings);
  };
  WCHAR number[24];
  bool written = put(TEXT("Print"), TEXT("Devmode"), device_file);
  decimal(LONG(count), number);  // the count as the platform's "%d" shows it
  written = written && put(TEXT("Print"), TEXT("DevSize"), number);
  if (job.data_job) {
    written = written && put(TEXT("Print"), TEXT("PrintType"), TEXT("1"));
  } else {
    decimal(job.device_mode_type, number);
    written = written && put(TEXT("Print"), TEXT("DevType"), number);
    if (bitmap_path) {
      WCHAR escaped[kEscapedPathChars];
      written = written && EscapeSettingsValue(bitmap_path, escaped, kEscapedPathChars) &&
                put(TEXT("Print"), TEXT("FileName"), escaped);
    }
  }
  if (printer) written = written && put(TEXT("Print"), TEXT("PrinterName"), printer);
  decimal(draw_mode, number);
  written = written && put(TEXT("Print"), TEXT("DrawMode"), number);
  return written && put(TEXT("Result"), TEXT("Run"), TEXT("1"));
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

// How the companion's run ended.
enum class Run { not_started, timed_out, failed, succeeded };

// Starts the companion and waits for it. A companion that ended with a status other than 0,
// stopped by someone or failing on its own, did not carry the job out, whatever it wrote.
Run start_and_wait(LPCWSTR settings, const PrintJob& job) {
  WCHAR program[MAX_PATH + 12];
  if (!companion_path(program)) return Run::not_started;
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
    return Run::not_started;

  const DWORD wait = job.data_job ? kDataJobWait
                     : job.time_out ? DWORD(job.time_out) * 1000
                                    : INFINITE;
  const DWORD waited = WaitForSingleObject(process.hProcess, wait);
  DWORD status = STILL_ACTIVE;
  if (waited == WAIT_OBJECT_0 && !GetExitCodeProcess(process.hProcess, &status)) status = STILL_ACTIVE;
  // The handles go in every case; closing them leaves a companion that still runs running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A wait that failed has not seen the companion end: its job may not be done, and its files
  // are about to go.
  if (waited != WAIT_OBJECT_0) return Run::timed_out;
  return status == 0 ? Run::succeeded : Run::failed;
}

// The job's result from the companion's report. A negative "ErrorCode" is its failure (the data
// job's 1). A companion that ended without writing one, or that failed or was stopped, did not
// report the job done: that is the hand-off's failure, as a companion that never started.
LONG reported_result(LPCWSTR settings, Run run, const PrintJob& job) {
  WCHAR text[24];
  GetPrivateProfileStringW(TEXT("Result"), TEXT("ErrorCode"), TEXT(""), text, DWORD(std::size(text)), settings);
  const LONG reported = LONG(GetPrivateProfileIntW(TEXT("Result"), TEXT("ErrorCode"), 0, settings));
  if (text[0] && reported < 0) return failure(job, reported, kMesPrintHandOff);
  if (!text[0] || run != Run::succeeded) return failure(job, kCompanionNotStarted, kMesPrintHandOff);
  return job.data_job ? kOk : reported;
}

}  // namespace

namespace zorbel {

LONG RunPrintExe(LPCWSTR bitmap_path, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                 WORD draw_mode, const PrintJob& job, LPCWSTR temp_folder) {
  // A name with a line break names no printer there is; written into the file it would add keys.
  if (!one_line(printer)) return failure(job, kCompanionNoPrinter, kMesPrintHandOff);
  JobFolder folder;
  if (!folder.make(temp_folder)) return failure(job, kNoTempFolder, kMesPrintHandOff);
  WCHAR settings[MAX_PATH] = {}, device_file[MAX_PATH] = {};
  if (!GetTempFileNameW(folder.path(), TEXT("KIV"), 0, settings))
    return failure(job, kNoSettingsFileName, kMesPrintHandOff);
  if (device_mode && count != 0 && !GetTempFileNameW(folder.path(), TEXT("Dev"), 0, device_file))
    return failure(job, kNoDeviceModeFileName, kMesPrintHandOff);
  if (device_file[0] && !write_device_mode(device_file, device_mode, count))
    return failure(job, kWriteDeviceMode, kMesPrintHandOff);
  // A settings file without all its keys describes another job: it is not handed over.
  if (!write_keys(settings, device_file, count, bitmap_path, printer, draw_mode, job))
    return failure(job, kNoSettingsFileName, kMesPrintHandOff);
  const Run run = start_and_wait(settings, job);
  if (run == Run::not_started) return failure(job, kCompanionNotStarted, kMesPrintHandOff);
  if (run == Run::timed_out) return failure(job, kCompanionTimedOut, kMesCompanionTimedOut);
  return reported_result(settings, run, job);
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
