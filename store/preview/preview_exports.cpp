// The preview's exports and the preview steps of additions and selections.
#include "error_codes.h"
#include "manager.h"
#include "preview_steps.h"
#include "zorbel.h"

using namespace zorbel;

namespace {

// Renders the store's current bitmap: its file, or the built-in picture when no ID is current.
LONG render_current(CKivMan& manager) {
  WCHAR path[CFileMan::kPathChars];
  if (LONG result = manager.store().GetBmpPath(path)) return result;
  return manager.preview().RenderPreview(path[0] ? path : nullptr, FileLinks::refused);
}

}  // namespace

namespace zorbel {

LONG PreviewAfterSelect(CKivMan& manager) {
  LONG result = render_current(manager);
  if (result < 0) {
    manager.store().SelectBmpID(0);
    render_current(manager);  // the built-in picture; its own result does not count
  }
  return result;
}

LONG PreviewAfterAdd(CKivMan& manager, LPCWSTR source, WORD new_id, WORD* id) {
  CFileMan& store = manager.store();
  LONG result = manager.preview().RenderPreview(source, FileLinks::followed);
  if (result >= 0) {
    store.SelectBmpID(new_id);
    if (id) *id = new_id;
    return result;
  }
  // The new bitmap cannot be shown: the addition is undone and the previous choice stays.
  store.DeleteBmpID(new_id);
  if (store.selection_made()) {
    WORD current = store.current_id();
    if (id) *id = current;
    store.SelectBmpID(current);
    if (PreviewAfterSelect(manager) >= 0) return result;
  }
  if (id) *id = 0;
  store.SelectBmpID(0);
  PreviewAfterSelect(manager);
  return result;
}

}  // namespace zorbel

KIVAPI LONG WINAPI kivInitPreview(HKIVMAN handle, LONG width, LONG height, WORD colour) {
  if (!handle) return kNullInitPreview;
  CKivMan& manager = *static_cast<CKivMan*>(handle);
  if (LONG result = manager.preview().Start(width, height, colour)) {
    manager.set_preview_active(false);
    return result;
  }
  manager.set_preview_active(true);
  if (!manager.store().selection_made()) return kOk;
  const LONG result = PreviewAfterSelect(manager);
  return result < 0 ? result : kOk;
}

KIVAPI LONG WINAPI kivGetPreviewData(HKIVMAN handle, BITMAPINFOHEADER* header, BYTE* pixels, DWORD* count) {
  if (!handle) return kNullGetPreviewData;
  return static_cast<CKivMan*>(handle)->preview().GetData(header, pixels, count);
}

KIVAPI LONG WINAPI kivExitPreview(HKIVMAN handle) {
  if (!handle) return kNullExitPreview;
  CKivMan& manager = *static_cast<CKivMan*>(handle);
  manager.preview().Release();
  manager.set_preview_active(false);
  return kOk;
}
