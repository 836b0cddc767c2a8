// GdiplusStartup and GdiplusShutdown: each start-up receives a token of its own; the library is
// in service while any token is live. Tokens are never reused within a process, so a stale
// token ended twice cannot end somebody else's start-up.
#include "platform/imaging/session.h"
#include "platform/testing/faults.h"

#include <win/gdiplus.h>

#include <mutex>
#include <new>
#include <set>

namespace platform::imaging {
namespace {

std::mutex session_mutex;
ULONG_PTR last_token = 0;

std::set<ULONG_PTR>& live_tokens() {
  static auto* tokens = new std::set<ULONG_PTR>;
  return *tokens;
}

// The hook pair handed out when a client runs the library without a background thread; there
// is no background work in this library, so both have nothing to do.
Gdiplus::Status WINAPI notification_hook(ULONG_PTR* token) {
  if (!token) return Gdiplus::InvalidParameter;
  *token = 0;
  return Gdiplus::Ok;
}
VOID WINAPI notification_unhook(ULONG_PTR) {}

}  // namespace

size_t live_startups() {
  std::lock_guard lock(session_mutex);
  return live_tokens().size();
}

bool in_service() { return live_startups() > 0; }

}  // namespace platform::imaging

namespace Gdiplus {

Status GDIPAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                              GdiplusStartupOutput* output) {
  namespace pi = platform::imaging;
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (platform::testing::fault_armed("GdiplusStartup")) return OutOfMemory;
  {
    std::lock_guard lock(pi::session_mutex);
    try {
      ULONG_PTR next = pi::last_token + 1;
      pi::live_tokens().insert(next);
      pi::last_token = next;
      *token = next;
    } catch (const std::bad_alloc&) {
      return OutOfMemory;
    }
  }
  if (output) {
    output->NotificationHook = input->SuppressBackgroundThread ? &pi::notification_hook : nullptr;
    output->NotificationUnhook = input->SuppressBackgroundThread ? &pi::notification_unhook : nullptr;
  }
  return Ok;
}

VOID GDIPAPI GdiplusShutdown(ULONG_PTR token) {
  namespace pi = platform::imaging;
  std::lock_guard lock(pi::session_mutex);
  pi::live_tokens().erase(token);
}

}  // namespace Gdiplus
