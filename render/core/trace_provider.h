// The module's event-trace provider, registered while the module is loaded. It emits nothing;
// it only keeps what the trace session asked for.
#pragma once

#include <win/evntrace.h>

// {6B3F2A91-4C7D-4E58-9A0B-2D51C8E7F364}
inline constexpr GUID MorvaneTraceProvider = {
    0x6B3F2A91, 0x4C7D, 0x4E58, {0x9A, 0x0B, 0x2D, 0x51, 0xC8, 0xE7, 0xF3, 0x64}};

// What the session enabled the provider with; all zero while it is disabled.
struct TraceControl {
  TRACEHANDLE logger;
  UCHAR level;
  ULONG flags;
};

const TraceControl& CurrentTraceControl();

// Registers and unregisters the provider (DllMain's process attach and detach).
void RegisterTraceProvider();
void UnregisterTraceProvider();
