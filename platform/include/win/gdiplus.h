// The image library: start-up and shut-down. A client starts the library with GdiplusStartup
// and receives a token; every start-up is ended by GdiplusShutdown with its own token. The
// library counts the start-ups that have not been ended and is in service while that count is
// above zero.
//
// The records and the start-up call live in the namespace Gdiplus, as clients expect them; the
// calls themselves have C linkage.
#pragma once

#include <win/windef.h>

#define GDIPAPI WINAPI
#define GDIPLUSAPI WINBASEAPI

namespace Gdiplus {

typedef float REAL;
typedef uint32_t UINT32;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
  ProfileNotFound = 21,
};

enum DebugEventLevel {
  DebugEventLevelFatal = 0,
  DebugEventLevelWarning = 1,
};

typedef VOID(WINAPI* DebugEventProc)(DebugEventLevel level, CHAR* message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef VOID(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

// Version 1 of the start-up request; the defaults are what a client usually wants.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;

  GdiplusStartupInput() = default;
  GdiplusStartupInput(DebugEventProc debug, BOOL suppress_background, BOOL suppress_codecs)
      : DebugEventCallback(debug),
        SuppressBackgroundThread(suppress_background),
        SuppressExternalCodecs(suppress_codecs) {}
};

// Filled when the client suppresses the background thread: the client then calls the hook
// from its own message loop and the unhook before shutting down.
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

// Ok with a new non-zero token in *token. InvalidParameter for a null token or input, or for a
// suppressed background thread without an output record; UnsupportedGdiplusVersion for a
// version other than 1; OutOfMemory when the start-up cannot be recorded (nothing is started
// then and *token is not written).
GDIPLUSAPI Status GDIPAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                            GdiplusStartupOutput* output);
// Ends the start-up of `token`. A token that is not a live start-up (0, unknown, or ended
// already) is ignored.
GDIPLUSAPI VOID GDIPAPI GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus
