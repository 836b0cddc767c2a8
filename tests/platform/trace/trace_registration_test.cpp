// Provider registration, and enable and disable requests reaching a provider's callback.

#include <gtest/gtest.h>
#include <memory>
#include <win/evntrace.h>

#include "platform/testing/faults.h"
#include "platform/trace/trace_control.h"

namespace {

using platform::trace::testing::disable_provider;
using platform::trace::testing::enable_provider;
using platform::trace::testing::registrations;
using platform::trace::testing::send_request;

// Each test its own provider GUID: the registry is process-wide.
GUID guid(DWORD n) { return GUID{0x6d0e1a00u + n, 0x3b1c, 0x4f2e, {0x9a, 0x51, 0x0c, 0x7e, 0x22, 0x8d, 0x41, 0xb3}}; }

// A provider as a driver module writes one: the callback keeps the session's logger handle,
// level and flags while enabled.
struct ControlRecord {
  // Logger handle taken from the enable request's buffer; it is 0 while the provider is disabled.
  TRACEHANDLE logger = 0;
  UCHAR level = 0;
  ULONG flags = 0;
  // Counts every request that reaches the callback, whatever the code, and survives a disable.
  int calls = 0;
};

// The context is the ControlRecord the registration passed in. size is set to 0 because this
// provider never returns data.
ULONG WINAPI control_callback(WMIDPREQUESTCODE code, PVOID context, ULONG* size, PVOID buffer) {
  auto* record = static_cast<ControlRecord*>(context);
  ++record->calls;
  *size = 0;
  switch (code) {
    case WMI_ENABLE_EVENTS:
      // The buffer of an enable request carries the session. Level and flags are then read back
      // through that session's logger handle, not from the buffer directly.
      record->logger = GetTraceLoggerHandle(buffer);
      record->level = GetTraceEnableLevel(record->logger);
      record->flags = GetTraceEnableFlags(record->logger);
      return ERROR_SUCCESS;
    case WMI_DISABLE_EVENTS:
      *record = ControlRecord{0, 0, 0, record->calls};
      return ERROR_SUCCESS;
    // Every other request code is rejected, and that status is what send_request reports back as
    // the result.
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Registers one provider for its lifetime and unregisters it on destruction. &record is passed as
// the callback context, so a Registration must stay at one address while registered; one test
// holds it in a unique_ptr for that reason.
struct Registration {
  explicit Registration(const GUID& g) : control(g) {
    // The control GUID is also the single traced GUID. RegHandle is filled in by the registration
    // call.
    TRACE_GUID_REGISTRATION reg{&control, nullptr};
    status = RegisterTraceGuidsW(control_callback, &record, &control, 1, &reg, nullptr, nullptr, &handle);
    reg_handle = reg.RegHandle;
  }
  ~Registration() {
    // Only a successful registration owns a handle, so a failed one is never unregistered.
    if (status == ERROR_SUCCESS) UnregisterTraceGuids(handle);
  }
  GUID control;
  ControlRecord record;
  TRACEHANDLE handle = 0;
  HANDLE reg_handle = nullptr;
  // Result of RegisterTraceGuidsW; tests assert on it before using handle.
  ULONG status = 0;
};

TEST(TraceRegistration, EnableAndDisableReachTheCallback) {
  Registration provider(guid(1));
  ASSERT_EQ(provider.status, ERROR_SUCCESS);
  EXPECT_NE(provider.handle, 0u);
  EXPECT_NE(provider.reg_handle, nullptr);
  EXPECT_EQ(registrations(provider.control), 1);

  // The result reports how many registrations the request reached, the callback's status, the size
  // it returned and the session's logger handle.
  const auto enabled = enable_provider(provider.control, 4, 0x10);
  EXPECT_EQ(enabled.providers, 1);
  EXPECT_EQ(enabled.result, ERROR_SUCCESS);
  // Zero because the callback sets *size to 0.
  EXPECT_EQ(enabled.buffer_size, 0u);
  EXPECT_EQ(provider.record.logger, enabled.logger);
  EXPECT_NE(provider.record.logger, INVALID_PROCESSTRACE_HANDLE);
  EXPECT_EQ(provider.record.level, 4);
  EXPECT_EQ(provider.record.flags, 0x10u);

  // Enabling again with other settings updates the same session.
  const auto again = enable_provider(provider.control, 2, 0x3);
  // A second enable with new settings keeps the first logger handle and passes the new level 2 and
  // flags 0x3 to the callback.
  EXPECT_EQ(again.logger, enabled.logger);
  EXPECT_EQ(provider.record.level, 2);
  EXPECT_EQ(provider.record.flags, 0x3u);

  const auto disabled = disable_provider(provider.control);
  EXPECT_EQ(disabled.result, ERROR_SUCCESS);
  EXPECT_EQ(provider.record.logger, 0u);
  EXPECT_EQ(provider.record.level, 0);
  EXPECT_EQ(provider.record.flags, 0u);
  // The session is gone with the disable.
  EXPECT_EQ(GetTraceEnableLevel(enabled.logger), 0);
  EXPECT_EQ(GetTraceEnableFlags(enabled.logger), 0u);
}

TEST(TraceRegistration, OtherRequestsGetTheCallbacksAnswer) {
  Registration provider(guid(2));
  ASSERT_EQ(provider.status, ERROR_SUCCESS);
  for (WMIDPREQUESTCODE code : {WMI_GET_ALL_DATA, WMI_ENABLE_COLLECTION, WMI_EXECUTE_METHOD}) {
    // send_request reaches the one registration; the callback's default branch answers
    // ERROR_INVALID_PARAMETER, and that is what comes back.
    const auto outcome = send_request(provider.control, code);
    EXPECT_EQ(outcome.providers, 1);
    EXPECT_EQ(outcome.result, static_cast<ULONG>(ERROR_INVALID_PARAMETER));
  }
  // Three calls, one for each request code, so none was filtered out before the callback.
  EXPECT_EQ(provider.record.calls, 3);
}

// Two registrations of one GUID get different handles, and one enable with level 5 reaches both of
// them.
TEST(TraceRegistration, EveryRegistrationOfAGuidIsEnabledUntilUnregistered) {
  const GUID control = guid(3);
  auto first = std::make_unique<Registration>(control);
  Registration second(control);
  ASSERT_EQ(first->status, ERROR_SUCCESS);
  ASSERT_EQ(second.status, ERROR_SUCCESS);
  EXPECT_NE(first->handle, second.handle);
  EXPECT_EQ(enable_provider(control, 5, 1).providers, 2);
  EXPECT_EQ(first->record.level, 5);
  EXPECT_EQ(second.record.level, 5);

  const TRACEHANDLE handle = first->handle;
  // Destroying the first registration unregisters it, so its handle is no longer valid and a
  // second unregister is rejected.
  first.reset();
  EXPECT_EQ(UnregisterTraceGuids(handle), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(registrations(control), 1);
  // The disable now reaches only the remaining registration.
  EXPECT_EQ(disable_provider(control).providers, 1);
  EXPECT_EQ(second.record.level, 0);
}

// Each case leaves out or breaks exactly one argument, and every case must be rejected with
// ERROR_INVALID_PARAMETER.
TEST(TraceRegistration, BadArgumentsRegisterNothing) {
  const GUID control = guid(4);
  ControlRecord record;
  TRACEHANDLE handle = 0;
  TRACE_GUID_REGISTRATION good{&control, nullptr}, no_guid{nullptr, nullptr};
  struct Case {
    const char* name;
    WMIDPREQUEST callback;
    LPCGUID control;
    ULONG count;
    PTRACE_GUID_REGISTRATION regs;
    PTRACEHANDLE out;
  } cases[] = {
      {"no callback", nullptr, &control, 1, &good, &handle},
      {"no control guid", control_callback, nullptr, 1, &good, &handle},
      {"no handle out", control_callback, &control, 1, &good, nullptr},
      {"count without array", control_callback, &control, 1, nullptr, &handle},
      {"registration without guid", control_callback, &control, 1, &no_guid, &handle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegisterTraceGuidsW(c.callback, &record, c.control, c.count, c.regs, nullptr, nullptr, c.out),
              static_cast<ULONG>(ERROR_INVALID_PARAMETER));
  }
  // No rejected call left a registration behind for the GUID.
  EXPECT_EQ(registrations(control), 0);
  // Handle 0 is never a valid registration.
  EXPECT_EQ(UnregisterTraceGuids(0), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

// A registration that fails from lack of memory leaves no trace: the output handle stays
// untouched, nothing is registered, and no enable or disable ever reaches the callback.
TEST(TraceRegistration, FailedRegistrationLeavesNothingBehind) {
  const GUID control = guid(5);
  ControlRecord record;
  // Preset to 77 so the test can see that the failed call did not write the output handle.
  TRACEHANDLE handle = 77;
  {
    platform::testing::FaultScope fault("RegisterTraceGuidsW", 1);
    // A count of 0 with no array is a valid form, unlike the count-1 case above, so the only
    // failure is the injected one.
    EXPECT_EQ(RegisterTraceGuidsW(control_callback, &record, &control, 0, nullptr, nullptr, nullptr, &handle),
              static_cast<ULONG>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(fault.failed(), 1);
  }
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(registrations(control), 0);
  // An enable for the GUID finds no provider.
  EXPECT_EQ(enable_provider(control, 1, 1).providers, 0);
  disable_provider(control);
  EXPECT_EQ(record.calls, 0);
}

// Logger handles are looked up, not trusted: a null buffer or a HistoricalContext that names no
// live session gives INVALID_PROCESSTRACE_HANDLE, and level and flags for such a handle read as 0.
TEST(TraceRegistration, SessionQueriesRejectUnknownHandles) {
  EXPECT_EQ(GetTraceLoggerHandle(nullptr), INVALID_PROCESSTRACE_HANDLE);
  WNODE_HEADER header{};
  header.HistoricalContext = 0x1234;
  EXPECT_EQ(GetTraceLoggerHandle(&header), INVALID_PROCESSTRACE_HANDLE);
  EXPECT_EQ(GetTraceEnableLevel(0x1234), 0);
  EXPECT_EQ(GetTraceEnableFlags(0x1234), 0u);
}

}  // namespace
