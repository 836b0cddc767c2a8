// The module the code lives in, and the process-wide pending message number.
#include "module.h"
#include "error_codes.h"

#include <win/winbase.h>

#include <atomic>

namespace zorbel {

namespace {

// One pending message number for the process, shared by every manager.
std::atomic<LONG> pending_message{0};
HINSTANCE instance = nullptr;

}  // namespace

void set_pending_message(LONG message) { pending_message.store(message, std::memory_order_relaxed); }

LONG take_pending_message() { return pending_message.exchange(0, std::memory_order_relaxed); }

void remember_module_instance(HINSTANCE module) { instance = module; }

HINSTANCE module_instance() {
  if (!instance) {
    HMODULE self = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&module_instance), &self))
      instance = self;
  }
  return instance;
}

}  // namespace zorbel
