// Graphics objects: made for a bitmap, their settings, clearing, image drawing and release.
#include "platform/imaging/graphics.h"

#include "platform/imaging/api_guard.h"
#include "platform/imaging/session.h"
#include "platform/testing/faults.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::imaging {
namespace {

using Gdiplus::Status;

// Guards the registry of live graphics handles; lookup, registration and withdrawal all take it.
std::mutex graphics_mutex;

std::unordered_set<const Gdiplus::GpGraphics*>& graphics_registry() {
  // Allocated once and never freed, so the set is not destroyed at exit and handles can still be
  // looked up or deleted from late destructors.
  static auto* known = new std::unordered_set<const Gdiplus::GpGraphics*>;
  return *known;
}

std::unique_ptr<Graphics> withdraw_graphics(Gdiplus::GpGraphics* graphics) {
  std::lock_guard lock(graphics_mutex);
  // Erasing from the registry decides ownership: a handle deleted twice, or never handed out, is
  // not found and nothing is freed; a found one is freed when the returned pointer goes.
  if (!graphics || !graphics_registry().erase(graphics)) return nullptr;
  return std::unique_ptr<Graphics>(static_cast<Graphics*>(graphics));
}

// Runs `body` with the graphics and its bitmap, both still alive.
template <class Body>
Status with_target(Gdiplus::GpGraphics* graphics, Body body) {
  return guarded_call([&] {
    // A graphics whose bitmap was disposed answers InvalidParameter, just like an unknown handle.
    Graphics* g = lookup_graphics(graphics);
    Bitmap* target = g ? g->bitmap() : nullptr;
    if (!target) return Gdiplus::InvalidParameter;
    return body(*g, *target);
  });
}

bool known_interpolation(Gdiplus::InterpolationMode mode) {
  // Relies on the enum order, so InterpolationModeInvalid (-1) and values past HighQualityBicubic
  // are refused.
  return mode >= Gdiplus::InterpolationModeDefault && mode <= Gdiplus::InterpolationModeHighQualityBicubic;
}

}  // namespace

Bitmap* Graphics::bitmap() const {
  Bitmap* b = lookup(target);
  // Comparing serials makes a later bitmap that gets the same handle value count as gone, not as
  // the bitmap this graphics was made for.
  return b && b->serial == target_serial ? b : nullptr;
}

Graphics* lookup_graphics(Gdiplus::GpGraphics* graphics) {
  std::lock_guard lock(graphics_mutex);
  return graphics && graphics_registry().count(graphics) ? static_cast<Graphics*>(graphics) : nullptr;
}

size_t live_graphics() {
  std::lock_guard lock(graphics_mutex);
  return graphics_registry().size();
}

}  // namespace platform::imaging

namespace Gdiplus::DllExports {

using namespace platform::imaging;

GpStatus GDIPAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  // The output is cleared before any check, so every failure leaves the caller with null.
  if (graphics) *graphics = nullptr;
  return guarded_call([&] {
    Bitmap* b = lookup(image);
    if (!b || !graphics) return InvalidParameter;
    if (platform::testing::fault_armed("GdipGetImageGraphicsContext")) return OutOfMemory;
    auto g = std::make_unique<Graphics>();
    g->target = image, g->target_serial = b->serial;
    std::lock_guard lock(graphics_mutex);
    // Registered while the unique_ptr still owns the object: if insertion throws, the object is
    // freed, and the handle is given out only once it is in the set.
    graphics_registry().insert(g.get());
    *graphics = g.release();
    return Ok;
  });
}

GpStatus GDIPAPI GdipDeleteGraphics(GpGraphics* graphics) {
  // Works outside a start-up too, like GdipDisposeImage.
  return withdraw_graphics(graphics) ? Ok : InvalidParameter;
}

GpStatus GDIPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB colour) {
  return with_target(graphics, [&](Graphics&, Bitmap& target) {
    if (target.lock.active) return WrongState;
    // One row of the colour in 32bpp ARGB is built once and copied into every row, with
    // copy_pixels converting it to the bitmap's own format.
    std::vector<ARGB> line(target.width, colour);
    PixelView from{reinterpret_cast<uint8_t*>(line.data()), 0, PixelFormat32bppARGB, nullptr};
    for (uint32_t y = 0; y < target.height; ++y)
      copy_pixels(from, 0, 0, target.view(), 0, y, target.width, 1);
    return Ok;
  });
}

GpStatus GDIPAPI GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode) {
  return with_target(graphics, [&](Graphics& g, Bitmap&) {
    if (!known_interpolation(mode)) return InvalidParameter;
    // The default and the quality modes are bilinear here; the mode reads back as set.
    g.interpolation = mode;
    return Ok;
  });
}

GpStatus GDIPAPI GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode) {
  return with_target(graphics, [&](Graphics& g, Bitmap&) {
    if (!mode) return InvalidParameter;
    *mode = g.interpolation;
    return Ok;
  });
}

GpStatus GDIPAPI GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode) {
  return with_target(graphics, [&](Graphics& g, Bitmap&) {
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy) return InvalidParameter;
    g.compositing = mode;
    return Ok;
  });
}

GpStatus GDIPAPI GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode) {
  return with_target(graphics, [&](Graphics& g, Bitmap&) {
    if (!mode) return InvalidParameter;
    *mode = g.compositing;
    return Ok;
  });
}

GpStatus GDIPAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty,
                                        INT dstwidth, INT dstheight, INT srcx, INT srcy,
                                        INT srcwidth, INT srcheight, GpUnit srcUnit,
                                        const GpImageAttributes* imageAttributes,
                                        DrawImageAbort callback, VOID* callbackData) {
  return with_target(graphics, [&](Graphics& g, Bitmap& target) {
    Bitmap* source = lookup(image);
    if (!source || source == &target || imageAttributes) return InvalidParameter;
    if (dstwidth < 0 || dstheight < 0 || srcwidth < 0 || srcheight < 0) return InvalidParameter;
    // The sums are taken in 64 bits, so a source such as x = 2147483647 with width 1 cannot wrap
    // and pass. The destination may lie partly or wholly off the bitmap; draw_scaled clips it.
    if (srcx < 0 || srcy < 0 || int64_t(srcx) + srcwidth > source->width ||
        int64_t(srcy) + srcheight > source->height)
      return InvalidParameter;
    if (srcUnit != UnitPixel) return NotImplemented;
    if (source->lock.active || target.lock.active) return WrongState;
    if (platform::testing::fault_armed("GdipDrawImageRectRectI")) return OutOfMemory;
    // The abort callback is asked once, before any pixel is written; a nonzero answer returns
    // Aborted.
    if (callback && callback(callbackData)) return Aborted;
    // Empty rectangles still go through every check and the callback, then draw nothing.
    if (dstwidth == 0 || dstheight == 0 || srcwidth == 0 || srcheight == 0) return Ok;
    return draw_scaled(g, target, *source, dstx, dsty, dstwidth, dstheight, srcx, srcy, srcwidth, srcheight);
  });
}

}  // namespace Gdiplus::DllExports
