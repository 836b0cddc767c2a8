// Cryptographic primitives: only the system's random number generator.
#pragma once

#include <win/windef.h>

typedef LONG NTSTATUS;
typedef UCHAR* PUCHAR;
typedef PVOID BCRYPT_ALG_HANDLE;

#define BCRYPT_SUCCESS(Status) (((NTSTATUS)(Status)) >= 0)
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002

// Fills the buffer with random bytes from the system's generator: no algorithm handle, and the
// flag BCRYPT_USE_SYSTEM_PREFERRED_RNG. Answers 0 (STATUS_SUCCESS) or a negative status.
WINBASEAPI NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer,
                                           ULONG dwFlags);
