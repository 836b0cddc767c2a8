/*
 * Keeps the process-wide table of handle values and their shared objects under one mutex.
 * find_object hands back a shared reference, so an object stays alive for its caller even when
 * another thread releases the handle meanwhile; release_object erases the entry and lets the
 * object die after the lock is dropped.
 */
#include "platform/kernel/handles.h"

#include <mutex>
#include <unordered_map>

namespace platform::kernel {

namespace {
std::mutex table_mutex;
std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>>& table() {
  // Allocated once and never freed, so the table stays usable during static destruction.
  static auto* objects = new std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>>;
  return *objects;
}
ULONG_PTR next_handle = 0x1000;
}  // namespace

HANDLE register_object(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(table_mutex);
  ULONG_PTR value = next_handle;
  next_handle += 4;
  table().emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> find_object(HANDLE handle) {
  std::lock_guard lock(table_mutex);
  auto it = table().find(reinterpret_cast<ULONG_PTR>(handle));
  return it == table().end() ? nullptr : it->second;
}

bool release_object(HANDLE handle) {
  std::shared_ptr<KernelObject> dying;
  {
    std::lock_guard lock(table_mutex);
    auto it = table().find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == table().end()) return false;
    dying = std::move(it->second);
    table().erase(it);
  }
  return true;  // `dying` is destroyed outside the lock
}

}  // namespace platform::kernel
