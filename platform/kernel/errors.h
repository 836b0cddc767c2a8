// The calling thread's last error, and the Linux error numbers it is made from.
#pragma once

#include <win/winbase.h>

#include <cerrno>

namespace platform::kernel {

DWORD error_from_errno(int error);

// Sets the last error from errno and returns `result`, for one-line failure paths.
template <typename T>
T fail_errno(T result) {
  SetLastError(error_from_errno(errno));
  return result;
}

template <typename T>
T fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace platform::kernel
