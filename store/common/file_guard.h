// A file handle closed when the guard goes, reads that must deliver every byte asked for, and
// the opening of files that must be plain files.
#pragma once

#include <win/winbase.h>

namespace zorbel {

class FileGuard {
 public:
  explicit FileGuard(HANDLE h) : h_(h) {}
  ~FileGuard() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// True when `bytes` bytes were read; a short read (the file ended) counts as a failure.
inline bool read_exact(HANDLE file, void* buffer, DWORD bytes) {
  DWORD read = 0;
  return ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
}

// Whether a link may lead to a file. The store's folders are shared by every user, so a link
// found there was planted by someone and a store file is never reached through one; a file the
// caller names may be the caller's own link.
enum class FileLinks { followed, refused };

// True when the open handle is a plain file: not a pipe, a device, a folder or a link opened
// as itself.
inline bool is_plain_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Opens an existing file for reading with shared read access, when it is a plain file; a pipe
// or a device is refused before anything is read from it, so that a planted one can never
// keep the caller waiting (opening itself never waits). INVALID_HANDLE_VALUE otherwise.
inline HANDLE OpenPlainFile(LPCWSTR path, FileLinks links) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == FileLinks::refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE || is_plain_file(file)) return file;
  CloseHandle(file);
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

}  // namespace zorbel
