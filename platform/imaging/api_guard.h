// What every image call does first: refuse work outside a start-up, and keep allocation
// failures of the standard library from crossing the C boundary.
#pragma once

#include "platform/imaging/session.h"

#include <win/gdiplus.h>

#include <new>

namespace platform::imaging {

template <class Body>
Gdiplus::Status guarded_call(Body body) {
  if (!in_service()) return Gdiplus::GdiplusNotInitialized;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Gdiplus::OutOfMemory;
  }
}

}  // namespace platform::imaging
