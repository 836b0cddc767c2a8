// Provider registrations and the sessions that enable them, one registry per process.
//
// A session here exists only while a test has a provider enabled (trace_control.h); nothing is
// logged, since a provider with no consumer has nowhere to write. Callbacks are called without
// the registry's lock held, so a callback may itself ask for the session's level and flags.

#include "platform/trace/trace_registry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/testing/faults.h"

namespace platform::trace {

bool same_guid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

Registry& registry() {
  // The registry itself is never destroyed: a module may unregister from its unload code after
  // static destructors ran, and must then find an empty registry rather than a dead one. It
  // lives in static storage, and what it holds on the heap is handed back when this library
  // unloads or the process ends, so nothing is left unreachable behind an unloaded library.
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const instance = new (storage) Registry;
  struct Release {
    ~Release() {
      std::lock_guard guard(instance->lock);
      std::vector<Provider>().swap(instance->providers);
      std::vector<Session>().swap(instance->sessions);
    }
  };
  static Release release;
  return *instance;
}

const Session* Registry::find_session(TRACEHANDLE logger) const {
  for (const Session& s : sessions)
    if (s.logger == logger) return &s;
  return nullptr;
}

}  // namespace platform::trace

using platform::trace::registry;

WINBASEAPI ULONG WINAPI RegisterTraceGuidsW(WMIDPREQUEST RequestAddress, PVOID RequestContext,
                                            LPCGUID ControlGuid, ULONG GuidCount,
                                            PTRACE_GUID_REGISTRATION TraceGuidReg, LPCWSTR, LPCWSTR,
                                            PTRACEHANDLE RegistrationHandle) {
  if (RequestAddress == nullptr || ControlGuid == nullptr || RegistrationHandle == nullptr ||
      (GuidCount > 0 && TraceGuidReg == nullptr))
    return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < GuidCount; ++i)
    if (TraceGuidReg[i].Guid == nullptr) return ERROR_INVALID_PARAMETER;
  if (platform::testing::fault_armed("RegisterTraceGuidsW")) return ERROR_NOT_ENOUGH_MEMORY;

  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  const TRACEHANDLE handle = reg.next_registration++;
  try {
    reg.providers.push_back({handle, *ControlGuid, RequestAddress, RequestContext});
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  for (ULONG i = 0; i < GuidCount; ++i) TraceGuidReg[i].RegHandle = reinterpret_cast<HANDLE>(handle);
  *RegistrationHandle = handle;
  return ERROR_SUCCESS;
}

WINBASEAPI ULONG WINAPI UnregisterTraceGuids(TRACEHANDLE RegistrationHandle) {
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  for (auto it = reg.providers.begin(); it != reg.providers.end(); ++it) {
    if (it->registration == RegistrationHandle) {
      reg.providers.erase(it);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

WINBASEAPI TRACEHANDLE WINAPI GetTraceLoggerHandle(PVOID Buffer) {
  if (Buffer == nullptr) return INVALID_PROCESSTRACE_HANDLE;
  WNODE_HEADER header;
  std::memcpy(&header, Buffer, sizeof header);
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  return reg.find_session(header.HistoricalContext) ? header.HistoricalContext : INVALID_PROCESSTRACE_HANDLE;
}

WINBASEAPI UCHAR WINAPI GetTraceEnableLevel(TRACEHANDLE SessionHandle) {
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  const auto* session = reg.find_session(SessionHandle);
  return session ? session->level : 0;
}

WINBASEAPI ULONG WINAPI GetTraceEnableFlags(TRACEHANDLE SessionHandle) {
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  const auto* session = reg.find_session(SessionHandle);
  return session ? session->flags : 0;
}
