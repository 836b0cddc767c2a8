// The trace provider and the module's load and unload entry point.
#include "trace_provider.h"

#include <win/winbase.h>

#include "rip_context.h"

namespace {

TraceControl control{};
TRACEHANDLE registration = 0;
bool registered = false;

// Reports no returned data for every request; enable reads the logger handle, level and flags from
// the session, disable resets control to all zero, and any other request is refused.
ULONG WINAPI control_callback(WMIDPREQUESTCODE request, PVOID, ULONG* buffer_size, PVOID buffer) {
  if (buffer_size != nullptr) *buffer_size = 0;
  switch (request) {
    case WMI_ENABLE_EVENTS:
      control.logger = GetTraceLoggerHandle(buffer);
      control.level = GetTraceEnableLevel(control.logger);
      control.flags = GetTraceEnableFlags(control.logger);
      return ERROR_SUCCESS;
    case WMI_DISABLE_EVENTS:
      control = TraceControl{};
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

const TraceControl& current_trace_control() { return control; }

void register_trace_provider() {
  // A second call does nothing; registered becomes true only when registration succeeds, so a
  // failed attempt can be retried.
  if (registered) return;
  TRACE_GUID_REGISTRATION trace_guid{&kMorvaneTraceProvider, nullptr};
  registered = RegisterTraceGuidsW(&control_callback, nullptr, &kMorvaneTraceProvider, 1, &trace_guid,
                                   nullptr, nullptr, &registration) == ERROR_SUCCESS;
}

void unregister_trace_provider() {
  // Only a successful registration is unregistered; clearing both fields lets a later register
  // call run again.
  if (registered) UnregisterTraceGuids(registration);
  registered = false;
  registration = 0;
}

MORVANEAPI BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) register_trace_provider();
  if (reason == DLL_PROCESS_DETACH) unregister_trace_provider();
  // Loading never fails, even when registration does.
  return TRUE;
}
