// Files: opening, reading, writing, positioning, copying, deleting and attributes.
#include "platform/kernel/access.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

struct FileObject : KernelObject {
  int fd = -1;
  bool readable = false;
  bool writable = false;
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
};

std::shared_ptr<FileObject> file_of(HANDLE handle) {
  auto file = find_object_as<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// The read-only attribute is the absence of the owner's write bit.
bool is_read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

}  // namespace
}  // namespace platform::kernel

WINBASEAPI HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
  // Sharing modes are not enforced: Linux keeps no such locks, and the callers open files
  // for one operation at a time.
  if (fault_armed("CreateFileW")) return pk::fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::string path = pk::native_path(lpFileName);
  bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  bool write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!write) return pk::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
      flags |= O_TRUNC;
      break;
    default: return pk::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return pk::fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (existed && dwCreationDisposition == CREATE_NEW)
    return pk::fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) {
    DWORD error = errno == ENOENT && dwCreationDisposition != OPEN_EXISTING &&
                          dwCreationDisposition != TRUNCATE_EXISTING
                      ? ERROR_PATH_NOT_FOUND
                      : pk::error_from_errno(errno);
    return pk::fail(error, INVALID_HANDLE_VALUE);
  }
  if (!existed) pk::apply_inherited_access(path, false);
  auto file = std::make_shared<pk::FileObject>();
  file->fd = fd;
  file->readable = read;
  file->writable = write;
  // Opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS succeeds and says so.
  SetLastError(existed && (dwCreationDisposition == OPEN_ALWAYS ||
                           dwCreationDisposition == CREATE_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return pk::register_object(std::move(file));
}

WINBASEAPI BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (fault_armed("ReadFile")) return pk::fail(ERROR_READ_FAULT, FALSE);
  auto file = pk::file_of(hFile);
  if (!file) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead))
    return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!file->readable) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t n = read(file->fd, static_cast<BYTE*>(lpBuffer) + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return pk::fail_errno(FALSE);
    if (n == 0) break;  // end of file: success with fewer bytes
    done += DWORD(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (fault_armed("WriteFile")) return pk::fail(ERROR_WRITE_FAULT, FALSE);
  auto file = pk::file_of(hFile);
  if (!file) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite))
    return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!file->writable) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = write(file->fd, static_cast<const BYTE*>(lpBuffer) + done,
                      nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return pk::fail_errno(FALSE);
    }
    done += DWORD(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                       PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  if (fault_armed("SetFilePointer"))
    return pk::fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  auto file = pk::file_of(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value; with one, a signed 64-bit value.
  int64_t distance = lpDistanceToMoveHigh
                         ? int64_t((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) |
                                   uint32_t(lDistanceToMove))
                         : int64_t(lDistanceToMove);
  int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
               : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
               : dwMoveMethod == FILE_END     ? SEEK_END
                                              : -1;
  if (whence < 0) return pk::fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  off_t position = lseek(file->fd, off_t(distance), whence);
  if (position < 0) return pk::fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(position) >> 32);
  SetLastError(ERROR_SUCCESS);
  return DWORD(uint64_t(position));
}

WINBASEAPI DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto file = pk::file_of(hFile);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return pk::fail_errno(INVALID_FILE_SIZE);
  if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return DWORD(uint64_t(st.st_size));
}

WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (!pk::find_object_as<pk::FileObject>(hObject)) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  return pk::release_object(hObject) ? TRUE : pk::fail(ERROR_INVALID_HANDLE, FALSE);
}

WINBASEAPI BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                 BOOL bFailIfExists) {
  if (fault_armed("CopyFileW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpExistingFileName || !lpNewFileName || !*lpExistingFileName || !*lpNewFileName)
    return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string from = pk::native_path(lpExistingFileName);
  std::string to = pk::native_path(lpNewFileName);
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return pk::fail_errno(FALSE);
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  }
  struct stat existing;
  bool existed = stat(to.c_str(), &existing) == 0;
  if (existed && (bFailIfExists || S_ISDIR(existing.st_mode) || pk::is_read_only(existing))) {
    close(in);
    return pk::fail(bFailIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED, FALSE);
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    DWORD error = pk::error_from_errno(errno);
    close(in);
    return pk::fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, FALSE);
  }
  char buffer[65536];
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = pk::error_from_errno(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && error == ERROR_SUCCESS;) {
      ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = pk::error_from_errno(errno);
      else done += w;
    }
    if (error != ERROR_SUCCESS) break;
  }
  close(in);
  if (close(out) != 0 && error == ERROR_SUCCESS) error = pk::error_from_errno(errno);
  if (error != ERROR_SUCCESS) {
    unlink(to.c_str());  // a failed copy leaves no partial file behind
    return pk::fail(error, FALSE);
  }
  if (!existed) pk::apply_inherited_access(to, false);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (fault_armed("DeleteFileW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpFileName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return pk::fail_errno(FALSE);
  // Folders and read-only files cannot be deleted as files.
  if (S_ISDIR(st.st_mode) || pk::is_read_only(st)) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (unlink(path.c_str()) != 0) return pk::fail_errno(FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  struct stat st;
  if (stat(pk::native_path(lpFileName).c_str(), &st) != 0)
    return pk::fail_errno(INVALID_FILE_ATTRIBUTES);
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (pk::is_read_only(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

WINBASEAPI BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  if (fault_armed("SetFileAttributesW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpFileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return pk::fail_errno(FALSE);
  // Only the read-only attribute has a Linux meaning: it takes every write bit away; clearing
  // it gives the owner's write bit back, and the others' bits where the folder passes them on.
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (pk::is_read_only(st)) {
    mode |= S_IWUSR;
    if (pk::passes_access_on(pk::parent_folder(path))) mode |= S_IWGRP | S_IWOTH;
  }
  if (chmod(path.c_str(), mode) != 0) return pk::fail_errno(FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString) {
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n]) ++n;
  return n;
}
