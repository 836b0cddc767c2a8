// The library frame: entry point, pending message number, managers and print managers.
#include "error_codes.h"
#include "kiv_man.h"
#include "module.h"
#include "print_man.h"
#include "zorbel.h"

#include <win/winbase.h>

#include <atomic>

namespace {

// One pending message number for the process, shared by every manager.
std::atomic<LONG> pending_message{0};
HINSTANCE instance = nullptr;

}  // namespace

KIVAPI BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) instance = module;
  return TRUE;
}

namespace zorbel {

void set_pending_message(LONG message) { pending_message.store(message, std::memory_order_relaxed); }

// A program that links the library directly gets no entry-point call; the library then finds
// its own module through an address inside it.
HINSTANCE module_instance() {
  if (!instance) {
    HMODULE self = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&module_instance), &self))
      instance = self;
  }
  return instance;
}

}  // namespace zorbel

CKivMan::CKivMan(LPCWSTR first_folder, LPCWSTR second_folder, LPCWSTR owner_code)
    : store_(first_folder, second_folder) {
  // At most four characters of the caller's code; every empty place of the five is a blank.
  for (WCHAR& c : owner_code_) c = 0;
  for (int i = 0; owner_code && i < 4 && owner_code[i]; ++i) owner_code_[i] = owner_code[i];
  for (int i = 0; i < 5; ++i)
    if (!owner_code_[i]) owner_code_[i] = u' ';
}

KIVAPI LONG WINAPI kivInitKivMan(LPCWSTR first_folder, LPCWSTR second_folder, LPCWSTR owner_code,
                                 HKIVMAN* manager) {
  // Without a place for the handle the manager could never be released: none is made.
  CKivMan* made = manager ? new (std::nothrow) CKivMan(first_folder, second_folder, owner_code)
                          : nullptr;
  if (!made) {
    zorbel::set_pending_message(zorbel::kMesMemory);
    return zorbel::kNoManagerMemory;
  }
  *manager = made;
  return zorbel::kOk;
}

KIVAPI void WINAPI kivExitKivMan(HKIVMAN manager) { delete static_cast<CKivMan*>(manager); }

KIVAPI LONG WINAPI kivGetErrorMesID(void) {
  return pending_message.exchange(0, std::memory_order_relaxed);
}

// Type 1 makes the chart's page printer; other types make nothing and answer 0. When the object
// cannot be allocated the handle is null and the answer is the manager-memory code.
KIVAPI LONG WINAPI kivInitPrintMan(LONG type, HPRINTMAN* print_manager) {
  if (!print_manager) return zorbel::kOk;
  *print_manager = nullptr;
  if (type != 1) return zorbel::kOk;
  CPrintMan* made = new (std::nothrow) CSrcMan;
  if (!made) {
    zorbel::set_pending_message(zorbel::kMesMemory);
    return zorbel::kNoManagerMemory;
  }
  *print_manager = made;
  return zorbel::kOk;
}

KIVAPI void WINAPI kivExitPrintMan(LONG type, HPRINTMAN print_manager) {
  if (type == 1 && print_manager) delete static_cast<CPrintMan*>(print_manager);
}
