/*
 * Keeps one last-error value per thread, and maps Linux errno values to the platform's error
 * codes.
 */
#include "platform/kernel/errors.h"

#include <cerrno>

namespace {
// thread_local, so each thread reads back only what it set itself.
thread_local DWORD last_error = 0;
}

WINBASEAPI DWORD WINAPI GetLastError(void) { return last_error; }
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode) { last_error = dwErrCode; }

namespace platform::kernel {

DWORD error_from_errno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // A refused permission, a read-only file system and a folder where a file was expected all
    // read as access denied.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_READ_FAULT;
    // Any errno not listed, EAGAIN for one, becomes ERROR_INVALID_FUNCTION.
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace platform::kernel
