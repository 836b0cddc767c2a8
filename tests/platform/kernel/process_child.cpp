// A child for the process tests: writes the command line it was given, its current folder and
// the variable KERNEL_CHILD_SAYS into the file named by KERNEL_CHILD_REPORT, then ends with the
// exit code named by its last argument when that is a number.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <win/winbase.h>

#include "platform/kernel/paths.h"

int main(int argc, char** argv) {
  if (const char* report = std::getenv("KERNEL_CHILD_REPORT")) {
    char folder[4096] = {};
    if (!getcwd(folder, sizeof folder)) folder[0] = 0;
    const char* says = std::getenv("KERNEL_CHILD_SAYS");
    std::ofstream(report) << platform::kernel::utf16_to_utf8(reinterpret_cast<const char16_t*>(GetCommandLineW())) << "\n"
                          << folder << "\n"
                          << (says ? says : "") << "\n";
  }
  return argc > 1 ? std::atoi(argv[argc - 1]) : 0;
}
