// Event-trace provider registration: a provider registers a control callback under its GUID; a
// trace session enables or disables it by sending requests to that callback, and the provider
// asks the session handle in the request for the level and flags it was enabled with.
#pragma once

#include <win/windef.h>
#include <win/unknwn.h>
#include <win/winerror.h>

typedef uint64_t ULONG64;
typedef ULONG64 TRACEHANDLE, *PTRACEHANDLE;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;

#define INVALID_PROCESSTRACE_HANDLE ((TRACEHANDLE)INVALID_HANDLE_VALUE)

// Requests a control callback receives.
typedef enum tagWMIDPREQUESTCODE {
  WMI_GET_ALL_DATA = 0,
  WMI_GET_SINGLE_INSTANCE = 1,
  WMI_SET_SINGLE_INSTANCE = 2,
  WMI_SET_SINGLE_ITEM = 3,
  WMI_ENABLE_EVENTS = 4,
  WMI_DISABLE_EVENTS = 5,
  WMI_ENABLE_COLLECTION = 6,
  WMI_DISABLE_COLLECTION = 7,
  WMI_REGINFO = 8,
  WMI_EXECUTE_METHOD = 9,
} WMIDPREQUESTCODE;

// The control callback: request, the context given at registration, in/out size of the buffer
// and the buffer (a WNODE_HEADER for the enable and disable requests).
typedef ULONG(WINAPI* WMIDPREQUEST)(WMIDPREQUESTCODE RequestCode, PVOID RequestContext, ULONG* BufferSize,
                                    PVOID Buffer);

// Header of the buffer sent with a request; for WMI_ENABLE_EVENTS HistoricalContext holds the
// session's logger handle, which GetTraceLoggerHandle reads.
typedef struct _WNODE_HEADER {
  ULONG BufferSize;
  ULONG ProviderId;
  union {
    ULONG64 HistoricalContext;
    struct {
      ULONG Version;
      ULONG Linkage;
    };
  };
  union {
    HANDLE KernelHandle;
    LONGLONG TimeStamp;
  };
  GUID Guid;
  ULONG ClientContext;
  ULONG Flags;
} WNODE_HEADER, *PWNODE_HEADER;
static_assert(sizeof(WNODE_HEADER) == 48 && offsetof(WNODE_HEADER, HistoricalContext) == 8 &&
              offsetof(WNODE_HEADER, Guid) == 24);

typedef struct _TRACE_GUID_REGISTRATION {
  LPCGUID Guid;
  HANDLE RegHandle;
} TRACE_GUID_REGISTRATION, *PTRACE_GUID_REGISTRATION;

// Registers a provider. ERROR_SUCCESS with *RegistrationHandle set and every RegHandle of
// TraceGuidReg filled; ERROR_INVALID_PARAMETER for a missing callback, control GUID, handle out
// pointer or registration array; ERROR_NOT_ENOUGH_MEMORY when the registration cannot be kept.
// The two resource names are accepted and not used.
WINBASEAPI ULONG WINAPI RegisterTraceGuidsW(WMIDPREQUEST RequestAddress, PVOID RequestContext,
                                            LPCGUID ControlGuid, ULONG GuidCount,
                                            PTRACE_GUID_REGISTRATION TraceGuidReg, LPCWSTR MofImagePath,
                                            LPCWSTR MofResourceName, PTRACEHANDLE RegistrationHandle);
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a handle that is not registered.
WINBASEAPI ULONG WINAPI UnregisterTraceGuids(TRACEHANDLE RegistrationHandle);
// The logger handle of an enable request's buffer; INVALID_PROCESSTRACE_HANDLE when the buffer is
// null or names no session.
WINBASEAPI TRACEHANDLE WINAPI GetTraceLoggerHandle(PVOID Buffer);
// Level and flags a session enabled its providers with; 0 for a handle that names no session.
WINBASEAPI UCHAR WINAPI GetTraceEnableLevel(TRACEHANDLE SessionHandle);
WINBASEAPI ULONG WINAPI GetTraceEnableFlags(TRACEHANDLE SessionHandle);
