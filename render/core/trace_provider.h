// The module's event-trace provider, registered while the module is loaded. It emits nothing;
// it only keeps what the trace session asked for.
#pragma once

#include <win/evntrace.h>

// {6B3F2A91-4C7D-4E58-9A0B-2D51C8E7F364}
inline constexpr GUID kMorvaneTraceProvider = {
    0x6B3F2A91, 0x4C7D, 0x4E58, {0x9A, 0x0B, 0x2D, 0x51, 0xC8, 0xE7, 0xF3, 0x64}};

// What the session enabled the provider with; all zero while it is disabled.
struct TraceControl {
  TRACEHANDLE logger;
  UCHAR level;
  ULONG flags;
};

const TraceControl& current_trace_control();

// Registers and unregisters the provider (DllMain's process attach and detach).
void register_trace_provider();
void unregister_trace_provider();
