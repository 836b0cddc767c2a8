// Small owners of engine resources, so that every return path releases what a routine made.
#pragma once

#include <utility>

#include <win/winddi.h>

inline HSURF as_surface(HBITMAP bitmap) { return reinterpret_cast<HSURF>(bitmap); }

// An engine bitmap deleted when the owner goes, unless released to the caller.
class EngineBitmap {
 public:
  EngineBitmap() = default;
  explicit EngineBitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~EngineBitmap() {
    if (bitmap_ != nullptr) EngDeleteSurface(as_surface(bitmap_));
  }
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;

  // A top-down bitmap with engine-allocated bits; empty when the engine refuses.
  static EngineBitmap create(LONG width, LONG height, ULONG format) {
    return EngineBitmap(EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
  }
  EngineBitmap(EngineBitmap&& other) noexcept : bitmap_(std::exchange(other.bitmap_, nullptr)) {}

  HBITMAP get() const { return bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }
  HBITMAP release() { return std::exchange(bitmap_, nullptr); }

 private:
  HBITMAP bitmap_ = nullptr;
};

// A surface locked for the life of the guard.
class SurfaceLock {
 public:
  explicit SurfaceLock(HSURF surface) : so_(surface ? EngLockSurface(surface) : nullptr) {}
  explicit SurfaceLock(HBITMAP bitmap) : SurfaceLock(as_surface(bitmap)) {}
  ~SurfaceLock() { unlock(); }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  // Takes over a surface another call locked and handed out: it is unlocked with the guard.
  static SurfaceLock adopt(SURFOBJ* locked) { return SurfaceLock(locked, Adopted{}); }

  SURFOBJ* get() const { return so_; }
  SURFOBJ* operator->() const { return so_; }
  explicit operator bool() const { return so_ != nullptr; }
  void unlock() {
    if (so_ != nullptr) EngUnlockSurface(std::exchange(so_, nullptr));
  }

 private:
  struct Adopted {};
  SurfaceLock(SURFOBJ* locked, Adopted) : so_(locked) {}

  SURFOBJ* so_;
};
