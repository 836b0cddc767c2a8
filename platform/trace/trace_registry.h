// The process's trace registry, shared by the registration calls and the test-side controller.
#pragma once

#include <win/evntrace.h>

#include <mutex>
#include <vector>

namespace platform::trace {

struct Provider {
  TRACEHANDLE registration;
  GUID control;
  WMIDPREQUEST callback;
  PVOID context;
};

struct Session {
  GUID control;
  TRACEHANDLE logger;
  UCHAR level;
  ULONG flags;
};

struct Registry {
  std::mutex lock;
  std::vector<Provider> providers;
  std::vector<Session> sessions;
  // Handles are counted from arbitrary non-zero starts, so that a zero or a registration handle
  // used as a logger handle names nothing.
  TRACEHANDLE next_registration = 0x51000001;
  TRACEHANDLE next_logger = 0x7A000001;

  const Session* find_session(TRACEHANDLE logger) const;
};

Registry& registry();
bool same_guid(const GUID& a, const GUID& b);

}  // namespace platform::trace
