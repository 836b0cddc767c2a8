// The preview steps that follow a change of the store's selection while a preview is active.
#pragma once

#include "manager.h"

namespace zorbel {

// After a selection: renders the current bitmap, or falls back to no bitmap and the built-in
// picture when it cannot be drawn. Returns the render's result.
LONG PreviewAfterSelect(CKivMan& manager);
// After an addition of `new_id` from `source`: renders the source and selects the new ID, or
// undoes the addition and goes back to the current ID (or to none). `id` receives the ID
// that is current afterwards.
LONG PreviewAfterAdd(CKivMan& manager, LPCWSTR source, WORD new_id, WORD* id);

}  // namespace zorbel
