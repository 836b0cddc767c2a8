// The process-wide table of kernel handles. Handle values are small numbers that are never
// handed out twice, so a stale or made-up handle is refused instead of reaching freed memory.
#pragma once

#include <win/winbase.h>

#include <memory>

namespace platform::kernel {

struct KernelObject {
  virtual ~KernelObject() = default;
};

HANDLE register_object(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> find_object(HANDLE handle);
// Removes the handle; the object dies with its last user.
bool release_object(HANDLE handle);

// Process and thread handles of CreateProcessW, which CloseHandle closes as it closes files.
bool is_process_handle(HANDLE handle);

template <typename T>
std::shared_ptr<T> find_object_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(find_object(handle));
}

}  // namespace platform::kernel
