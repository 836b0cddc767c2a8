// The render context: the driver's record, the band status, the cached band masks and the
// dither module's path. One zero-filled global-memory block per job.
#pragma once

#include <morvane.h>

constexpr ULONG kRipInfoSize = sizeof(RipInfo);
constexpr int kDitherPathUnits = MAX_PATH;  // 259 characters and the terminating zero

struct RipContext {
  RipInfo info;                           // the record; info.size is 96 while the context is valid
  ULONG status;                           // StatusMarked | StatusMultiLevel
  HBITMAP StampMask;                      // 1-bit band-size work mask, or null
  HBITMAP StrokeMask;                     // second 1-bit band-size work mask, or null
  WCHAR ditherLibraryPath[kDitherPathUnits];
  // The private copy of the dither parameter block made by KoRipInit. info.ditherParams points
  // at it until the driver copies a record of its own in; it is freed then or at KoRipExit.
  void* ditherParamsCopy;
  // The bitmap watermark's prepared picture, kept from band to band of a page so that a picture
  // is decoded once a page, not once a band. Its owner leaves with it the routine that frees
  // it; KoRipReset and KoRipExit call that routine.
  void* watermarkPicture;
  void (*releaseWatermarkPicture)(void* picture);
};

// Frees the watermark picture the context keeps, if any.
inline void release_watermark_picture(RipContext* context) {
  if (context->watermarkPicture != nullptr && context->releaseWatermarkPicture != nullptr)
    context->releaseWatermarkPicture(context->watermarkPicture);
  context->watermarkPicture = nullptr;
  context->releaseWatermarkPicture = nullptr;
}

// The validation rule of the drawing calls: a context is valid when it exists and its record's
// size is 96.
inline bool is_valid_context(const RipContext* context) {
  return context != nullptr && context->info.size == kRipInfoSize;
}

// Copies the driver's record into the context as KoRipReset and KoRipNextBand do.
void copy_record_in(RipContext* context, const RipInfo* info);
