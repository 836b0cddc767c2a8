// A file handle closed when the guard goes.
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

}  // namespace zorbel
