// The registry of bitmaps handed out: a handle is only ever used while the library knows it,
// so a disposed or foreign pointer is refused instead of being followed.
#include "platform/imaging/bitmap.h"
#include "platform/imaging/session.h"

#include <mutex>
#include <unordered_set>

namespace platform::imaging {
namespace {

std::mutex registry_mutex;
uint64_t last_serial = 0;

std::unordered_set<const Gdiplus::GpImage*>& registry() {
  static auto* known = new std::unordered_set<const Gdiplus::GpImage*>;
  return *known;
}

}  // namespace

Gdiplus::GpBitmap* publish(std::unique_ptr<Bitmap> bitmap) {
  std::lock_guard lock(registry_mutex);
  try {
    registry().insert(bitmap.get());
    bitmap->serial = ++last_serial;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bitmap.release();
}

Bitmap* lookup(Gdiplus::GpImage* image) {
  std::lock_guard lock(registry_mutex);
  return image && registry().count(image) ? static_cast<Bitmap*>(image) : nullptr;
}

std::unique_ptr<Bitmap> withdraw(Gdiplus::GpImage* image) {
  std::lock_guard lock(registry_mutex);
  if (!image || !registry().erase(image)) return nullptr;
  return std::unique_ptr<Bitmap>(static_cast<Bitmap*>(image));
}

size_t live_images() {
  std::lock_guard lock(registry_mutex);
  return registry().size();
}

}  // namespace platform::imaging
