// A file handle closed when the guard goes, and reads that must deliver every byte asked for.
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

}  // namespace zorbel
