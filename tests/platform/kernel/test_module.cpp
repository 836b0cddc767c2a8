// A module for the loader tests: reports its notifications to the program that loads it.
#include <win/winbase.h>

namespace {
typedef BOOL (*Recorder)(DWORD reason);
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD reason,
                                                                       LPVOID) {
  auto record = reinterpret_cast<Recorder>(
      GetProcAddress(GetModuleHandleW(nullptr), "kernel_test_record_notification"));
  return record ? record(reason) : TRUE;
}

extern "C" __attribute__((visibility("default"))) int test_module_answer() { return 42; }
