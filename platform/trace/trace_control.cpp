// The test-side trace session: builds the request buffer and calls the providers' callbacks.

#include "platform/trace/trace_control.h"

#include "platform/trace/trace_registry.h"

namespace platform::trace::testing {
namespace {

// Calls every callback registered for `control` with `code` and a header naming `logger`. The
// list is copied first: callbacks run without the lock and may call back into the registry.
RequestOutcome deliver(const GUID& control, WMIDPREQUESTCODE code, TRACEHANDLE logger) {
  std::vector<Provider> targets;
  {
    auto& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    for (const Provider& p : reg.providers)
      if (same_guid(p.control, control)) targets.push_back(p);
  }
  RequestOutcome outcome;
  outcome.logger = logger;
  for (const Provider& p : targets) {
    // A fresh header for each callback, so what one provider writes into it cannot reach the next.
    WNODE_HEADER header{};
    header.BufferSize = sizeof header;
    // GetTraceLoggerHandle reads this field back from the buffer and accepts it only while a
    // session holds that handle.
    header.HistoricalContext = logger;
    header.Guid = control;
    ULONG size = sizeof header;
    outcome.result = p.callback(code, p.context, &size, &header);
    outcome.buffer_size = size;
    ++outcome.providers;
  }
  return outcome;
}

}  // namespace

RequestOutcome enable_provider(const GUID& control, UCHAR level, ULONG flags) {
  TRACEHANDLE logger = 0;
  {
    auto& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    Session* session = nullptr;
    for (Session& s : reg.sessions)
      if (same_guid(s.control, control)) session = &s;
    if (session == nullptr) session = &reg.sessions.emplace_back(Session{control, reg.next_logger++, 0, 0});
    session->level = level;
    session->flags = flags;
    logger = session->logger;
  }
  // Delivered after the lock is released, since callbacks may call GetTraceEnableLevel, which
  // takes the same lock.
  return deliver(control, WMI_ENABLE_EVENTS, logger);
}

RequestOutcome disable_provider(const GUID& control) {
  TRACEHANDLE logger = 0;
  {
    auto& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    // With no session for the GUID, logger stays 0 and the request names no session.
    for (const Session& s : reg.sessions)
      if (same_guid(s.control, control)) logger = s.logger;
  }
  const RequestOutcome outcome = deliver(control, WMI_DISABLE_EVENTS, logger);
  // The session is removed only after the callbacks ran, so the disable callback can still read
  // its level and flags.
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  std::erase_if(reg.sessions, [&](const Session& s) { return same_guid(s.control, control); });
  return outcome;
}

RequestOutcome send_request(const GUID& control, WMIDPREQUESTCODE code) { return deliver(control, code, 0); }

int registrations(const GUID& control) {
  auto& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  int count = 0;
  for (const Provider& p : reg.providers) count += same_guid(p.control, control) ? 1 : 0;
  return count;
}

}  // namespace platform::trace::testing
