// For tests only: plays the trace session's part towards registered providers, sending the enable
// and disable requests (or any other request) to their control callbacks.
#pragma once

#include <win/evntrace.h>

namespace platform::trace::testing {

struct RequestOutcome {
  int providers = 0;        // registrations of the GUID that received the request
  ULONG result = 0;         // the last callback's result
  ULONG buffer_size = 0;    // what the last callback left in its buffer-size argument
  TRACEHANDLE logger = 0;   // the logger handle carried in the request
};

// Enables every registration of `control` with a session of the given level and flags (one
// session per GUID; enabling again updates it and sends the request again). The session's logger
// handle is valid for GetTraceEnableLevel and GetTraceEnableFlags until disable_provider.
RequestOutcome enable_provider(const GUID& control, UCHAR level, ULONG flags);
// Sends the disable request with the session's logger handle, then ends the session.
RequestOutcome disable_provider(const GUID& control);
// Sends any request code with a header that names no session.
RequestOutcome send_request(const GUID& control, WMIDPREQUESTCODE code);
// Registrations currently held for `control`.
int registrations(const GUID& control);

}  // namespace platform::trace::testing
