// The image library's start-up, held while pictures are read.
#pragma once

#include <win/gdiplus.h>

namespace riprender {

class ImagingSession {
 public:
  ImagingSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~ImagingSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  ImagingSession(const ImagingSession&) = delete;
  ImagingSession& operator=(const ImagingSession&) = delete;
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

}  // namespace riprender
