// The trace provider registered on load: what a session's enable and disable requests leave
// in its control record, and the answer to any other request.
#include <gtest/gtest.h>

#include <win/winbase.h>

#include "core/trace_provider.h"
#include "platform/trace/trace_control.h"

// The module's entry point, as the loader calls it.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace {

namespace session = platform::trace::testing;

TEST(TraceProvider, KeepsWhatTheSessionEnabledItWith) {
  ASSERT_EQ(session::registrations(kMorvaneTraceProvider), 0);
  ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(session::registrations(kMorvaneTraceProvider), 1);

  const session::RequestOutcome enabled = session::enable_provider(kMorvaneTraceProvider, 4, 0x30);
  EXPECT_EQ(enabled.providers, 1);
  EXPECT_EQ(enabled.result, ULONG(ERROR_SUCCESS));
  EXPECT_EQ(enabled.buffer_size, 0u);
  EXPECT_EQ(current_trace_control().logger, enabled.logger);
  EXPECT_EQ(current_trace_control().level, 4);
  EXPECT_EQ(current_trace_control().flags, 0x30u);

  for (WMIDPREQUESTCODE other : {WMI_GET_ALL_DATA, WMI_ENABLE_COLLECTION, WMI_EXECUTE_METHOD}) {
    const session::RequestOutcome outcome = session::send_request(kMorvaneTraceProvider, other);
    EXPECT_EQ(outcome.result, ULONG(ERROR_INVALID_PARAMETER)) << other;
    EXPECT_EQ(outcome.buffer_size, 0u);
  }
  EXPECT_EQ(current_trace_control().level, 4);  // other requests change nothing

  const session::RequestOutcome disabled = session::disable_provider(kMorvaneTraceProvider);
  EXPECT_EQ(disabled.result, ULONG(ERROR_SUCCESS));
  EXPECT_EQ(current_trace_control().logger, 0u);
  EXPECT_EQ(current_trace_control().level, 0);
  EXPECT_EQ(current_trace_control().flags, 0u);

  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(session::registrations(kMorvaneTraceProvider), 0);
  EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));  // nothing left to unregister
}

}  // namespace
