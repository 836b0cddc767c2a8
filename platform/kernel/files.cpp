// Files: opening, reading, writing, positioning, copying, deleting and attributes.
#include "platform/kernel/access.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

struct FileObject : KernelObject {
  int fd = -1;
  bool readable = false;
  bool writable = false;  // a link opened as itself is neither
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
};

std::shared_ptr<FileObject> file_of(HANDLE handle) {
  auto file = find_object_as<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Opens `path`, creating it when `create` allows; `created` tells whether this call made it.
// Creation is exclusive, so a name that is taken, by a link even one that points nowhere, is
// never created through. Opening never waits: a pipe without its other end answers at once.
// `flags` may hold O_NOFOLLOW: a link then fails to open with ELOOP.
int open_or_create(const std::string& path, int flags, mode_t mode, bool create,
                   bool must_create, bool& created) {
  flags |= O_CLOEXEC | O_NONBLOCK;
  created = false;
  if (create || must_create) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST || must_create) {
      created = fd >= 0;
      return fd;
    }
  }
  return open(path.c_str(), flags);
}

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
  bool create = false, must_create = false, truncate = false;
  switch (dwCreationDisposition) {
    case CREATE_NEW: must_create = true; break;
    case CREATE_ALWAYS: create = truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: create = true; break;
    case TRUNCATE_EXISTING:
      if (!write) return pk::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
      truncate = true;
      break;
    default: return pk::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  // Truncation needs write access to the file whatever the caller asked for; the handle keeps
  // the caller's access. The file is cut only after its attributes allowed it.
  int flags = read && (write || truncate) ? O_RDWR : (write || truncate) ? O_WRONLY : O_RDONLY;
  mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const bool link_itself = dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT;
  if (link_itself) flags |= O_NOFOLLOW;
  bool created = false;
  pk::Descriptor fd(pk::open_or_create(path, flags, mode, create, must_create, created));
  // A link asked for as itself: a handle that describes the link and reads and writes nothing.
  if (fd.fd < 0 && link_itself && errno == ELOOP) {
    fd.fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd.fd >= 0) {
      auto file = std::make_shared<pk::FileObject>();
      file->fd = fd.release();
      SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return pk::register_object(std::move(file));
    }
  }
  if (fd.fd < 0) {
    DWORD error = errno == EEXIST            ? ERROR_FILE_EXISTS
                  : errno == ENOENT && dwCreationDisposition != OPEN_EXISTING &&
                          dwCreationDisposition != TRUNCATE_EXISTING
                      ? ERROR_PATH_NOT_FOUND
                      : pk::error_from_errno(errno);
    return pk::fail(error, INVALID_HANDLE_VALUE);
  }
  struct stat st;
  if (fstat(fd.fd, &st) != 0) return pk::fail_errno(INVALID_HANDLE_VALUE);
  // Folders are not files; a read-only file refuses every writer, root included.
  if (S_ISDIR(st.st_mode) || (!created && (write || truncate) && pk::is_read_only(st)))
    return pk::fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (truncate && !created && S_ISREG(st.st_mode) && ftruncate(fd.fd, 0) != 0)
    return pk::fail_errno(INVALID_HANDLE_VALUE);
  fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
  if (created) pk::apply_inherited_access(path, false);
  auto file = std::make_shared<pk::FileObject>();
  file->fd = fd.release();
  file->readable = read;
  file->writable = write;
  // Opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS succeeds and says so.
  SetLastError(!created && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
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

// A file or folder is on a disk, a character device is what it is, and a FIFO or a socket is
// a pipe, as the platform tells its own devices and pipes from files.
WINBASEAPI DWORD WINAPI GetFileType(HANDLE hFile) {
  auto file = pk::file_of(hFile);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return pk::fail_errno(DWORD(FILE_TYPE_UNKNOWN));
  SetLastError(ERROR_SUCCESS);
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

// The volume serial number folds the device number to 32 bits; the index is the inode. Two
// handles with the same volume and index reach the same file, whichever names they were opened
// by. Attributes are those of the object behind the handle, as GetFileAttributesW gives them.
WINBASEAPI BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  if (fault_armed("GetFileInformationByHandle")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  auto file = pk::file_of(hFile);
  if (!file) return FALSE;
  if (!lpFileInformation) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return pk::fail_errno(FALSE);
  BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
  info = BY_HANDLE_FILE_INFORMATION{};
  info.dwFileAttributes = pk::attributes_of(st);
  const uint64_t ticks = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
  info.ftLastWriteTime = {DWORD(ticks), DWORD(ticks >> 32)};
  info.ftCreationTime = info.ftLastAccessTime = info.ftLastWriteTime;
  const uint64_t device = uint64_t(st.st_dev), index = uint64_t(st.st_ino);
  info.dwVolumeSerialNumber = DWORD(device ^ (device >> 32));
  if (S_ISREG(st.st_mode)) {
    info.nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    info.nFileSizeLow = DWORD(uint64_t(st.st_size));
  }
  info.nNumberOfLinks = DWORD(st.st_nlink);
  info.nFileIndexHigh = DWORD(index >> 32);
  info.nFileIndexLow = DWORD(index);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (!pk::find_object_as<pk::FileObject>(hObject) && !pk::is_process_handle(hObject))
    return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  return pk::release_object(hObject) ? TRUE : pk::fail(ERROR_INVALID_HANDLE, FALSE);
}

namespace platform::kernel {
namespace {

// Copies the bytes from one descriptor to the other; the error, or ERROR_SUCCESS.
DWORD copy_bytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_from_errno(errno);
    if (n == 0) return ERROR_SUCCESS;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return error_from_errno(w < 0 ? errno : ENOSPC);
      done += w;
    }
  }
}

}  // namespace
}  // namespace platform::kernel

// Only regular files are copied, from and to: a device gives endless bytes or none, and a pipe
// waits for its other end. Both sides are looked at before they are opened, and opening never
// waits. A file copied onto itself, under whatever name, is refused before anything is cut, as
// the platform refuses to open a file that its copy holds open. The copy carries the source's
// read-only attribute.
WINBASEAPI BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                 BOOL bFailIfExists) {
  if (fault_armed("CopyFileW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpExistingFileName || !lpNewFileName || !*lpExistingFileName || !*lpNewFileName)
    return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string from = pk::native_path(lpExistingFileName);
  std::string to = pk::native_path(lpNewFileName);
  struct stat source, target;
  if (stat(from.c_str(), &source) != 0) return pk::fail_errno(FALSE);
  if (!S_ISREG(source.st_mode)) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  pk::Descriptor in(open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return pk::fail_errno(FALSE);
  if (fstat(in.fd, &source) != 0 || !S_ISREG(source.st_mode))  // replaced in the meantime
    return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (stat(to.c_str(), &target) == 0) {
    if (bFailIfExists) return pk::fail(ERROR_FILE_EXISTS, FALSE);
    if (!S_ISREG(target.st_mode)) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  }
  bool created = false;
  pk::Descriptor out(pk::open_or_create(to, O_WRONLY, 0666, true, bFailIfExists, created));
  if (out.fd < 0) {
    DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : pk::error_from_errno(errno);
    return pk::fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, FALSE);
  }
  if (fstat(out.fd, &target) != 0) return pk::fail_errno(FALSE);
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino)
    return pk::fail(ERROR_SHARING_VIOLATION, FALSE);
  if (!S_ISREG(target.st_mode) || (!created && pk::is_read_only(target)))
    return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD error = !created && ftruncate(out.fd, 0) != 0 ? pk::error_from_errno(errno)
                                                      : pk::copy_bytes(in.fd, out.fd);
  if (error == ERROR_SUCCESS && pk::is_read_only(source) &&
      fchmod(out.fd, target.st_mode & 07555) != 0)
    error = pk::error_from_errno(errno);
  if (close(out.release()) != 0 && error == ERROR_SUCCESS) error = pk::error_from_errno(errno);
  if (error != ERROR_SUCCESS) {
    unlink(to.c_str());  // a failed copy leaves no partial file behind
    return pk::fail(error, FALSE);
  }
  if (created) pk::apply_inherited_access(to, false);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (fault_armed("DeleteFileW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpFileName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return pk::fail_errno(FALSE);
  // Folders and read-only files cannot be deleted as files. A link is deleted as itself,
  // whatever it points at; neither a link nor a pipe or device has a read-only mark.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && pk::is_read_only(st)))
    return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (unlink(path.c_str()) != 0) return pk::fail_errno(FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Renames in one step. Without MOVEFILE_REPLACE_EXISTING a name that is taken, by a link even
// one that points nowhere, is never replaced. With it, a folder or a read-only file there
// refuses, as the platform refuses to replace them; a link is replaced as itself, never what it
// points at. Both names must lie on one device: nothing is copied.
WINBASEAPI BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (fault_armed("MoveFileExW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpExistingFileName || !lpNewFileName || !*lpExistingFileName || !*lpNewFileName)
    return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (dwFlags & ~DWORD(MOVEFILE_REPLACE_EXISTING)) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::string from = pk::native_path(lpExistingFileName), to = pk::native_path(lpNewFileName);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return pk::fail_errno(FALSE);
  int moved;
  if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
    struct stat target;
    if (lstat(to.c_str(), &target) == 0 &&
        (S_ISDIR(target.st_mode) || (!S_ISLNK(target.st_mode) && pk::is_read_only(target))))
      return pk::fail(ERROR_ACCESS_DENIED, FALSE);
    moved = rename(from.c_str(), to.c_str());
  } else {
    moved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  }
  if (moved != 0) {
    const DWORD error = errno == EEXIST ? ERROR_ALREADY_EXISTS
                        : errno == EXDEV ? ERROR_NOT_SAME_DEVICE
                        : errno == EISDIR || errno == ENOTEMPTY ? ERROR_ACCESS_DENIED
                                                                : pk::error_from_errno(errno);
    return pk::fail(error, FALSE);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Attributes describe the named object itself: a symbolic link is a reparse point.
WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  struct stat st;
  if (lstat(pk::native_path(lpFileName).c_str(), &st) != 0)
    return pk::fail_errno(INVALID_FILE_ATTRIBUTES);
  return pk::attributes_of(st);
}

WINBASEAPI BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  if (fault_armed("SetFileAttributesW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = pk::native_path(lpFileName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return pk::fail_errno(FALSE);
  bool read_only = dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  // A link has no read-only mark of its own, and its target's mode is never changed through
  // it: clearing the mark has nothing to do, setting it is refused.
  if (S_ISLNK(st.st_mode) && read_only) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  if (S_ISLNK(st.st_mode)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  // Only the read-only attribute has a Linux meaning: it takes every write bit away; clearing
  // it gives the owner's write bit back, and the others' bits where the folder passes them on.
  mode_t mode = st.st_mode & 07777;
  if (read_only) {
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (pk::is_read_only(st)) {
    mode |= S_IWUSR;
    if (pk::passes_access_on(pk::parent_folder(path))) mode |= S_IWGRP | S_IWOTH;
  }
  if (!pk::set_mode_nofollow(path, mode))
    return errno == ELOOP ? pk::fail(ERROR_ACCESS_DENIED, FALSE) : pk::fail_errno(FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString) {
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n]) ++n;
  return n;
}
