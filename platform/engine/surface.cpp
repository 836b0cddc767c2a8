/*
 * Creates engine bitmaps, keeps them in a mutex-guarded slot table and turns the handles it issues
 * back into surfaces for locking, unlocking and deletion. EngCreateBitmap fills a SURFOBJ, either
 * over caller bits or over bits it allocates, then files it in a free or new slot and returns a
 * handle built from the slot and its generation. Lock, unlock and delete take the mutex and
 * resolve the handle through lookup. view_surface is separate: it turns any SURFOBJ into a row
 * view, decoding run-length data into rows the view owns.
 */
#include "platform/engine/surface.h"

#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/engine/formats.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

// Engine bitmaps live in a slot table. A handle encodes the slot and the slot's generation, so a
// deleted handle, a handle whose slot was reused and a value the engine never issued all fail
// the lookup instead of reaching freed or foreign memory.
struct Surface {
  SURFOBJ so{};
  std::unique_ptr<uint8_t[]> owned;  // engine-allocated bits (or the copied run-length data)
  // Raised by each EngLockSurface and lowered by a matching EngUnlockSurface, never below zero.
  int locks = 0;
};

struct Slot {
  // Starts at 1 and stays within 28 bits, the width left above bit 36 of a 64-bit handle.
  uint32_t generation = 1;
  std::unique_ptr<Surface> surface;
};

// Guards slots(), free_slots and next_uniq; lookup must only be called while it is held.
std::mutex registry_mutex;
std::vector<Slot>& slots() {
  static std::vector<Slot> table;
  return table;
}
std::vector<uint32_t> free_slots;
ULONG next_uniq = 1;

constexpr uintptr_t kHandleTag = 0x5;  // low bits set: never an aligned pointer

uintptr_t make_handle(uint32_t slot, uint32_t generation) {
  // Bits 0-3 hold the tag, bits 4-35 the slot plus one, bits 36 and up the generation. Slot 0 is
  // stored as 1, so a handle is never just the tag.
  return (uintptr_t(generation) << 36) | (uintptr_t(slot + 1) << 4) | kHandleTag;
}

Surface* lookup(HSURF h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if ((v & 0xF) != kHandleTag) return nullptr;
  uint64_t slot1 = (v >> 4) & 0xFFFFFFFFu;
  uint32_t generation = uint32_t(v >> 36);
  if (slot1 == 0 || slot1 > slots().size()) return nullptr;
  Slot& s = slots()[slot1 - 1];
  if (!s.surface || s.generation != generation) return nullptr;
  return s.surface.get();
}

}  // namespace

size_t live_surface_count() {
  std::lock_guard lock(registry_mutex);
  // Every slot is either live or on the free list, so the difference is the number of live
  // surfaces.
  return slots().size() - free_slots.size();
}

int64_t aligned_stride(LONG width, int bpp) {
  int64_t bytes = aligned_row_bytes(width, bpp);
  // Returns -1 when a row is wider than a LONG can express.
  return bytes > std::numeric_limits<LONG>::max() ? -1 : bytes;
}

bool view_surface(const SURFOBJ* so, SurfaceView& view) {
  if (!so || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0) return false;
  view.width = so->sizlBitmap.cx;
  view.height = so->sizlBitmap.cy;
  view.format = so->iBitmapFormat;
  if (is_rle_format(so->iBitmapFormat)) {
    if (!so->pvBits) return false;
    // The decoded rows go into view.storage, so they live as long as the view does.
    auto rows = std::make_shared<std::vector<uint8_t>>();
    int64_t stride = 0;
    if (!decode_rle(static_cast<const uint8_t*>(so->pvBits), so->cjBits,
                    so->iBitmapFormat == BMF_4RLE, view.width, view.height,
                    (so->fjBitmap & BMF_TOPDOWN) != 0, *rows, stride))
      return false;
    view.bpp = so->iBitmapFormat == BMF_4RLE ? 4 : 8;
    view.format = so->iBitmapFormat == BMF_4RLE ? BMF_4BPP : BMF_8BPP;
    view.scan0 = rows->data();
    view.delta = stride;
    view.storage = std::move(rows);
    return true;
  }
  view.bpp = format_bpp(so->iBitmapFormat);
  if (view.bpp == 0 || !so->pvScan0) return false;
  int64_t min_stride = packed_row_bytes(view.width, view.bpp);
  int64_t delta = so->lDelta;
  // The absolute stride must cover one packed row, whichever direction the rows run.
  if ((delta < 0 ? -delta : delta) < min_stride) return false;
  view.scan0 = static_cast<uint8_t*>(so->pvScan0);
  view.delta = delta;
  return true;
}

}  // namespace engine

using namespace engine;

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  if (platform::testing::fault_armed("EngCreateBitmap")) return nullptr;
  if (sizl.cx <= 0 || sizl.cy <= 0) return nullptr;

  auto surface = std::make_unique<Surface>();
  SURFOBJ& so = surface->so;
  so.sizlBitmap = sizl;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = USHORT(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM));

  if (is_rle_format(iFormat)) {
    // A run-length bitmap carries its compressed bytes; lWidth is their count. The engine keeps
    // its own copy and decodes it whenever the bitmap is read.
    if (!pvBits || lWidth <= 0) return nullptr;
    surface->owned.reset(new (std::nothrow) uint8_t[size_t(lWidth)]);
    if (!surface->owned) return nullptr;
    std::memcpy(surface->owned.get(), pvBits, size_t(lWidth));
    so.cjBits = ULONG(lWidth);
    so.pvBits = surface->owned.get();
    so.pvScan0 = so.pvBits;
    so.lDelta = 0;
  } else {
    int bpp = format_bpp(iFormat);
    if (bpp == 0) return nullptr;
    int64_t stride = aligned_stride(sizl.cx, bpp);
    if (stride < 0) return nullptr;
    int64_t min_stride = packed_row_bytes(sizl.cx, bpp);
    // A nonzero lWidth is the caller's stride. It must hold a packed row and replaces the aligned
    // stride.
    if (lWidth != 0) {
      if (lWidth < min_stride) return nullptr;
      stride = lWidth;
    }
    int64_t total = stride * int64_t(sizl.cy);
    if (total > int64_t(std::numeric_limits<LONG>::max())) return nullptr;
    uint8_t* bits = static_cast<uint8_t*>(pvBits);
    // Bits the engine allocates are always zeroed.
    if (!bits) {
      surface->owned.reset(new (std::nothrow) uint8_t[size_t(total)]);
      if (!surface->owned) return nullptr;
      bits = surface->owned.get();
      std::memset(bits, 0, size_t(total));
    }
    so.cjBits = ULONG(total);
    so.pvBits = bits;
    bool top_down = (fl & BMF_TOPDOWN) != 0;
    // Bottom-up rows start at the last row and step back. For stride 40 and 3 rows, total is 120,
    // pvScan0 is bits + 80 and lDelta is -40.
    so.pvScan0 = top_down ? bits : bits + (total - stride);
    so.lDelta = LONG(top_down ? stride : -stride);
  }

  std::lock_guard lock(registry_mutex);
  uint32_t slot;
  // Freed slots are reused last-in first-out. Their bumped generation keeps old handles from
  // resolving.
  if (!free_slots.empty()) {
    slot = free_slots.back();
    free_slots.pop_back();
  } else {
    slot = uint32_t(slots().size());
    slots().emplace_back();
  }
  Slot& s = slots()[slot];
  so.iUniq = next_uniq++;
  so.hsurf = reinterpret_cast<HSURF>(make_handle(slot, s.generation));
  s.surface = std::move(surface);
  return reinterpret_cast<HBITMAP>(so.hsurf);
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  if (platform::testing::fault_armed("EngLockSurface")) return nullptr;
  std::lock_guard lock(registry_mutex);
  Surface* s = lookup(hsurf);
  if (!s) return nullptr;
  ++s->locks;
  return &s->so;
}

VOID EngUnlockSurface(SURFOBJ* pso) {
  if (!pso) return;
  std::lock_guard lock(registry_mutex);
  Surface* s = lookup(pso->hsurf);
  // Only the SURFOBJ that the handle resolves to is unlocked, and only if it holds a lock.
  if (s && &s->so == pso && s->locks > 0) --s->locks;
}

BOOL EngDeleteSurface(HSURF hsurf) {
  // Declared before the lock guard, so it is destroyed after the mutex is released. The bits are
  // freed outside the lock.
  std::unique_ptr<Surface> doomed;
  std::lock_guard lock(registry_mutex);
  if (!lookup(hsurf)) return FALSE;
  uint32_t slot = uint32_t(((reinterpret_cast<uintptr_t>(hsurf) >> 4) & 0xFFFFFFFFu) - 1);
  Slot& s = slots()[slot];
  doomed = std::move(s.surface);
  // Bumping the generation makes every earlier handle to this slot fail lookup. Zero is skipped
  // when it wraps.
  s.generation = (s.generation + 1) & 0x0FFFFFFFu;
  if (s.generation == 0) s.generation = 1;
  free_slots.push_back(slot);
  return TRUE;
}
