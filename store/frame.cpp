// The library frame: entry point, managers, print managers and the pending message number.
#include "chart_printer.h"
#include "error_codes.h"
#include "manager.h"
#include "module.h"
#include "zorbel.h"

#include <win/winbase.h>

KIVAPI BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zorbel::remember_module_instance(module);
  return TRUE;
}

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
  return zorbel::take_pending_message();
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
