// The store's exports: additions, selections, the current bitmap's name and header block,
// accept, revert, snapshots and clearing.
#include "error_codes.h"
#include "file_guard.h"
#include "manager.h"
#include "preview_steps.h"
#include "wide_text.h"
#include "zorbel.h"

#include <win/winbase.h>

#include <cstring>

using namespace zorbel;

namespace {

// The cast checks nothing, so every export below tests the handle for null before calling this.
CKivMan* manager_of(HKIVMAN handle) { return static_cast<CKivMan*>(handle); }

// The 44 bytes after the file header: the information header and the four bytes after it. The
// store's file is opened only as a plain file, never through a link.
LONG read_header_block(LPCWSTR path, BYTE* block) {
  // Refusing links opens a link as itself, and OpenPlainFile then rejects it; a pipe, device or
  // folder is rejected the same way, and each becomes kOpenBmpHeader.
  HANDLE file = OpenPlainFile(path, FileLinks::refused);
  if (file == INVALID_HANDLE_VALUE) return kOpenBmpHeader;
  BYTE file_header[14], info[44];
  DWORD read = 0;
  LONG result = kOk;
  // Each read must return every byte it asked for, so a file that ends early fails here and is not
  // taken as a short header.
  if (!ReadFile(file, file_header, sizeof file_header, &read, nullptr) || read != sizeof file_header)
    result = kReadFileHeader;
  else if (file_header[0] != 0x42 || file_header[1] != 0x4D)
    result = kNotABitmapForInfo;
  else if (!ReadFile(file, info, sizeof info, &read, nullptr) || read != sizeof info)
    result = kReadHeaderBlock;
  // The handle is closed on every path, before the caller's block is filled.
  CloseHandle(file);
  // The caller's block changes only when the whole block was read.
  if (result == kOk) std::memcpy(block, info, sizeof info);
  return result;
}

}  // namespace

KIVAPI LONG WINAPI kivSetBmpFile(HKIVMAN handle, LPCWSTR path, WORD* id) {
  if (!handle) return kNullSetBmpFile;
  CFileMan& store = manager_of(handle)->store();
  WORD new_id = 0;
  // A failed copy is returned as it is, and the selection stays unchanged.
  if (LONG result = store.CopyBmpIn(path, &new_id)) return result;
  // While a preview is active, PreviewAfterAdd handles the selection and the id output, so neither
  // happens here.
  if (manager_of(handle)->preview_active()) return PreviewAfterAdd(*manager_of(handle), path, new_id, id);
  store.SelectBmpID(new_id);
  if (id) *id = new_id;
  return kOk;
}

KIVAPI LONG WINAPI kivSetBmpID(HKIVMAN handle, DWORD id) {
  if (!handle) return kNullSetBmpID;
  CKivMan& manager = *manager_of(handle);
  // Only the low 16 bits are used. For example, 0x00010005 selects ID 5.
  manager.store().SelectBmpID(LOWORD(id));
  // The selection has already changed, even when the preview update that follows fails.
  return manager.preview_active() ? PreviewAfterSelect(manager) : kOk;
}

KIVAPI LONG WINAPI kivGetBmpInfo(HKIVMAN handle, LPWSTR name, WORD name_length, BYTE* header) {
  if (!handle) return kNullGetBmpInfo;
  WCHAR path[CFileMan::kPathChars];
  if (LONG result = manager_of(handle)->store().GetBmpPath(path)) {
    set_pending_message(kMesBitmapFile);
    return result;
  }
  // With no separator, last_separator gives -1, so the whole path is used. A name longer than
  // name_length - 1 characters is silently cut.
  if (name && name_length) wide_copy(name, name_length, path + last_separator(path) + 1);
  if (!header) return kOk;
  // An empty path means nothing is selected: the header is zeroed and the call succeeds.
  if (!path[0]) {
    std::memset(header, 0, 44);
    return kOk;
  }
  LONG result = read_header_block(path, header);
  // After a failed read the caller's header keeps its earlier contents.
  if (result != kOk) set_pending_message(kMesBitmapFile);
  return result;
}

KIVAPI LONG WINAPI kivDeleteBmp(HKIVMAN handle, DWORD kind) {
  if (!handle) return kNullDeleteBmp;
  CFileMan& store = manager_of(handle)->store();
  // Only the low word chooses the action. An unknown kind does nothing and still returns kOk.
  switch (LOWORD(kind)) {
    case KIV_ACCEPT: store.Accept(); break;
    case KIV_REVERT: store.Revert(); break;
    case KIV_DROP_SNAPSHOT: store.DropSnapshot(); break;
    case KIV_CLEAR_STORE: store.ClearStore(); break;
    default: break;
  }
  return kOk;
}

KIVAPI LONG WINAPI kivStoreBmp(HKIVMAN handle) {
  if (!handle) return kNullStoreBmp;
  manager_of(handle)->store().StoreSnapshot();
  return kOk;
}

KIVAPI LONG WINAPI kivRestoreBmp(HKIVMAN handle, WORD* id) {
  if (!handle) return kNullRestoreBmp;
  WORD restored = manager_of(handle)->store().RestoreSnapshot();
  // The id is written only when the caller passed a pointer for it.
  if (id) *id = restored;
  return kOk;
}
