// A stand-in for the companion program, for the hand-off tests. It does what the file "mode"
// beside it says:
//   copy      copies the settings file to "settings.ini" and the device-mode file it names to
//             "devmode.bin" beside itself, and writes no result;
//   report N  writes N as "ErrorCode";
//   hang      writes its process number into the pipe "fifo" beside itself and never ends.
#include "companion/print_order.h"

#include <win/winbase.h>

#include "platform/kernel/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main() {
  WCHAR own[MAX_PATH], settings[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, own, MAX_PATH)) return 2;
  if (!companion::SettingsPath(GetCommandLineW(), own, settings)) return 3;
  const fs::path folder = fs::path(platform::kernel::utf16_to_utf8(own)).parent_path();
  std::string mode;
  std::getline(std::ifstream(folder / "mode"), mode);

  if (mode == "copy") {
    const std::string settings_path = platform::kernel::native_path(settings);
    fs::copy_file(settings_path, folder / "settings.ini");
    WCHAR device_file[MAX_PATH];
    GetPrivateProfileStringW(u"Print", u"Devmode", u"", device_file, MAX_PATH, settings);
    if (device_file[0]) fs::copy_file(platform::kernel::native_path(device_file), folder / "devmode.bin");
  } else if (mode.rfind("report ", 0) == 0) {
    const std::u16string code = platform::kernel::utf8_to_utf16(mode.substr(7));
    WritePrivateProfileStringW(u"Result", u"ErrorCode", code.c_str(), settings);
  } else if (mode == "hang") {
    // Opening blocks until the test opens the other end; then it learns whom to stop.
    const int fifo = open((folder / "fifo").c_str(), O_WRONLY);
    const std::string pid = std::to_string(getpid()) + "\n";
    if (fifo < 0 || write(fifo, pid.data(), pid.size()) != ssize_t(pid.size())) return 4;
    close(fifo);
    for (;;) pause();
  }
  return 0;
}
