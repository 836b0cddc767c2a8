// A stand-in for the companion program, for the hand-off tests. It does what the file "mode"
// beside it says:
//   copy      copies the settings file to "settings.ini" and the device-mode file it names to
//             "devmode.bin" beside itself, writes the settings file's folder and that folder's
//             permission bits into "folder.txt", and reports success;
//   report N  writes N as "ErrorCode";
//   silent    writes nothing and ends with status 0;
//   exit N    reports success and ends with status N;
//   hang      writes its process number into the pipe "fifo" beside itself and never ends;
//   late      writes its process number into "fifo", waits until the pipe "go" is opened and
//             closed, then reports success as a companion that outlived its time-out would,
//             and writes into "late.txt" whether its report landed in a file.
#include "companion/print_order.h"

#include <win/winbase.h>

#include "platform/kernel/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Tells the test whom to stop or to let go; opening blocks until the test opens the other end.
bool tell_process_number(const fs::path& folder) {
  const int fifo = open((folder / "fifo").c_str(), O_WRONLY);
  const std::string pid = std::to_string(getpid()) + "\n";
  const bool told = fifo >= 0 && write(fifo, pid.data(), pid.size()) == ssize_t(pid.size());
  if (fifo >= 0) close(fifo);
  return told;
}

BOOL report(LPCWSTR settings, const std::string& code) {
  return WritePrivateProfileStringW(u"Result", u"ErrorCode", platform::kernel::utf8_to_utf16(code).c_str(), settings);
}

}  // namespace

int main() {
  WCHAR own[MAX_PATH], settings[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, own, MAX_PATH)) return 2;
  if (!companion::SettingsPath(GetCommandLineW(), own, settings)) return 3;
  const fs::path folder = fs::path(platform::kernel::utf16_to_utf8(own)).parent_path();
  const std::string settings_path = platform::kernel::native_path(settings);
  std::string mode;
  std::getline(std::ifstream(folder / "mode"), mode);

  if (mode == "copy") {
    fs::copy_file(settings_path, folder / "settings.ini");
    WCHAR device_file[MAX_PATH];
    GetPrivateProfileStringW(u"Print", u"Devmode", u"", device_file, MAX_PATH, settings);
    if (device_file[0]) fs::copy_file(platform::kernel::native_path(device_file), folder / "devmode.bin");
    struct stat st{};
    const fs::path job_folder = fs::path(settings_path).parent_path();
    stat(job_folder.c_str(), &st);
    std::ofstream(folder / "folder.txt") << job_folder.string() << "\n" << std::oct << (st.st_mode & 07777) << "\n";
    report(settings, "0");
  } else if (mode.rfind("report ", 0) == 0) {
    report(settings, mode.substr(7));
  } else if (mode.rfind("exit ", 0) == 0) {
    report(settings, "0");
    return std::stoi(mode.substr(5));
  } else if (mode == "hang") {
    if (!tell_process_number(folder)) return 4;
    for (;;) pause();
  } else if (mode == "late") {
    if (!tell_process_number(folder)) return 4;
    const int go = open((folder / "go").c_str(), O_RDONLY);
    char ignored;
    while (go >= 0 && read(go, &ignored, 1) > 0) {
    }
    if (go >= 0) close(go);
    const bool landed = report(settings, "0") && fs::exists(settings_path);
    std::ofstream(folder / "late.txt") << (landed ? "landed" : "refused") << "\n";
  }
  return 0;
}
