// The system's random number generator, from the Linux kernel's.
#include "platform/testing/faults.h"

#include <win/bcrypt.h>

#include <cerrno>
#include <sys/random.h>

namespace {

constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kUnsuccessful = NTSTATUS(0xC0000001);
constexpr NTSTATUS kInvalidParameter = NTSTATUS(0xC000000D);

}  // namespace

// Only the system's preferred generator is offered: no algorithm handle, that flag.
WINBASEAPI NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer,
                                           ULONG dwFlags) {
  if (hAlgorithm || dwFlags != BCRYPT_USE_SYSTEM_PREFERRED_RNG || (!pbBuffer && cbBuffer)) return kInvalidParameter;
  if (platform::testing::fault_armed("BCryptGenRandom")) return kUnsuccessful;
  for (ULONG done = 0; done < cbBuffer;) {
    const ssize_t n = getrandom(pbBuffer + done, cbBuffer - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kUnsuccessful;
    done += ULONG(n);
  }
  return kSuccess;
}
