// The job and band lifecycle: KoRipInit, KoRipReset, KoRipNextBand, KoRipGetStatus, KoRipExit.
#include <cstring>

#include <win/gdiplus.h>
#include <win/winbase.h>

#include "band_masks.h"
#include "dither_library.h"
#include "rip_context.h"

namespace {

// The image library's start-up token, shared by all contexts: every KoRipInit writes it and
// every KoRipExit ends the start-up it names.
ULONG_PTR imaging_token = 0;

// Bytes of the caller's record to copy: its size, at most 96. A record that ends inside the
// dither block pointer would leave half a pointer in the context, so it is cut before it.
size_t record_bytes(const RipInfo* info) {
  size_t n = info->size < kRipInfoSize ? info->size : kRipInfoSize;
  constexpr size_t pointer_start = offsetof(RipInfo, ditherParams);
  constexpr size_t pointer_end = pointer_start + sizeof(void*);
  if (n > pointer_start && n < pointer_end) n = pointer_start;
  return n;
}

// The caller's dither block and its size, as far as the caller's record holds them.
void caller_dither_block(const RipInfo* info, size_t copied, const void*& block, ULONG& size) {
  block = nullptr;
  size = 0;
  if (copied >= offsetof(RipInfo, ditherParams) + sizeof(void*)) block = info->ditherParams;
  if (copied >= offsetof(RipInfo, ditherParamsSize) + sizeof(ULONG)) size = info->ditherParamsSize;
}

// Makes the context's private copy of the caller's dither block. No block (size 0 or a null
// pointer) leaves the context without one; false only when memory runs out.
bool copy_dither_block(RipContext* context, const void* block, ULONG size) {
  context->info.ditherParams = nullptr;
  if (block == nullptr || size == 0) return true;
  void* copy = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (copy == nullptr) return false;
  std::memcpy(copy, block, size);
  context->ditherParamsCopy = copy;
  context->info.ditherParams = copy;
  return true;
}

void free_dither_copy(RipContext* context) {
  if (context->ditherParamsCopy != nullptr) GlobalFree(context->ditherParamsCopy);
  context->ditherParamsCopy = nullptr;
}

// Stores the path when it fits the context (259 characters and the zero). A longer path is
// stored empty and not bound: cut short it would name another file.
bool store_path(RipContext* context, LPCWSTR path) {
  if (path == nullptr) return true;
  int n = 0;
  while (n < kDitherPathUnits && path[n] != 0) ++n;
  if (n == kDitherPathUnits) return false;
  std::memcpy(context->ditherLibraryPath, path, n * sizeof(WCHAR));
  context->ditherLibraryPath[n] = 0;
  return true;
}

void start_imaging() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, nothing suppressed
  Gdiplus::GdiplusStartup(&imaging_token, &input, nullptr);
}

}  // namespace

void copy_record_in(RipContext* context, const RipInfo* info) {
  if (info == nullptr) return;
  std::memcpy(&context->info, info, record_bytes(info));
  context->info.size = kRipInfoSize;
  // The record now names the caller's own block; the private copy is referred to no more.
  if (context->info.ditherParams != context->ditherParamsCopy) free_dither_copy(context);
}

MORVANEAPI BOOL KoRipInit(const RipInfo* info, RipContext** context, LPCWSTR ditherPath) {
  if (info == nullptr || context == nullptr) return FALSE;
  auto* ctx = static_cast<RipContext*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(RipContext)));
  if (ctx == nullptr) return FALSE;
  const size_t copied = record_bytes(info);
  if (copied < kRipInfoSize) ctx->info.stretchMode = HALFTONE;
  std::memcpy(&ctx->info, info, copied);
  ctx->info.size = kRipInfoSize;

  const void* block;
  ULONG block_size;
  caller_dither_block(info, copied, block, block_size);
  if (!copy_dither_block(ctx, block, block_size)) {
    GlobalFree(ctx);
    return FALSE;
  }
  if (store_path(ctx, ditherPath)) bind_dither_library(ctx->ditherLibraryPath);

  ctx->status = 0;
  *context = ctx;
  start_imaging();
  return TRUE;
}

MORVANEAPI BOOL KoRipReset(RipContext* context, const RipInfo* info) {
  if (context == nullptr) return FALSE;
  copy_record_in(context, info);
  context->status = 0;
  delete_band_masks(context);
  release_watermark_picture(context);
  return TRUE;
}

MORVANEAPI BOOL KoRipNextBand(RipContext* context, const RipInfo* info) {
  if (context == nullptr) return FALSE;
  copy_record_in(context, info);
  return TRUE;
}

MORVANEAPI BOOL KoRipGetStatus(RipContext* context, ULONG* status) {
  // A null out pointer has nowhere to take the status: refused rather than reported as done.
  if (context == nullptr || status == nullptr) return FALSE;
  *status = context->status;
  return TRUE;
}

MORVANEAPI VOID KoRipExit(RipContext* context) {
  if (context != nullptr) {
    delete_band_masks(context);
    release_watermark_picture(context);
    free_dither_copy(context);
    GlobalFree(context);
  }
  unbind_dither_library();
  Gdiplus::GdiplusShutdown(imaging_token);
}
