// The platform version.
#include "platform/kernel/errors.h"
#include "platform/testing/faults.h"

#include <cstdio>
#include <cstdlib>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

// NT 10.0 build 19045 unless WINPLATFORM_VERSION gives "major.minor" (tests use it to play
// older systems).
WINBASEAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  // Only the two known structure sizes pass; every other size fails before anything is written.
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
    return pk::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
  if (fault_armed("GetVersionExW")) return pk::fail(ERROR_INVALID_FUNCTION, FALSE);
  unsigned major = 10, minor = 0, build = 19045;
  // Text after major.minor is ignored: "4.0" gives build 1381 and "6.1" gives build 0; an
  // unparsable value fails the call.
  if (const char* version = std::getenv("WINPLATFORM_VERSION"); version && *version) {
    if (std::sscanf(version, "%u.%u", &major, &minor) != 2)
      return pk::fail(ERROR_INVALID_DATA, FALSE);
    build = major == 4 ? 1381 : major == 3 ? 528 : 0;
  }
  // Zeroing covers the extended fields too, so the size is written back afterwards.
  if (size == sizeof(OSVERSIONINFOEXW))
    *reinterpret_cast<OSVERSIONINFOEXW*>(lpVersionInformation) = OSVERSIONINFOEXW{};
  else
    *lpVersionInformation = OSVERSIONINFOW{};
  lpVersionInformation->dwOSVersionInfoSize = size;
  lpVersionInformation->dwMajorVersion = major;
  lpVersionInformation->dwMinorVersion = minor;
  lpVersionInformation->dwBuildNumber = build;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}
