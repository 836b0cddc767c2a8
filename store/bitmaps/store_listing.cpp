// Our own exports that show the store to our zorbel command and give a driver the current
// bitmap's file (zorbel_listing.h).
#include "error_codes.h"
#include "manager.h"
#include "wide_text.h"
#include "zorbel_listing.h"

#include <win/winbase.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

using namespace zorbel;

// The number at the start of `digits`, as far as they are decimal digits; cut at the LONG range.
LONG leading_number(LPCWSTR digits) {
  int64_t n = 0;
  // The cap at 0x7FFFFFFF applies at every step, and the 64-bit sum cannot overflow before it. For
  // example, "99999999999" gives 2147483647, and no digits gives 0.
  for (; *digits >= u'0' && *digits <= u'9'; ++digits) n = std::min<int64_t>(n * 10 + (*digits - u'0'), 0x7FFFFFFF);
  return LONG(n);
}

// The first file (not a folder) directly in `folder`; false for none.
bool first_file(LPCWSTR folder, WCHAR (&name)[MAX_PATH]) {
  WCHAR pattern[CFileMan::kPathChars + 2];
  if (!wide_copy(pattern, std::size(pattern), folder) || !wide_append(pattern, std::size(pattern), TEXT("\\*")))
    return false;
  WIN32_FIND_DATAW found;
  HANDLE files = FindFirstFileW(pattern, &found);
  if (files == INVALID_HANDLE_VALUE) return false;
  bool taken = false;
  do {
    // A name too long for MAX_PATH leaves taken false, so the search moves on to the next file.
    // Order is the file system's.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) taken = wide_copy(name, MAX_PATH, found.cFileName);
  } while (!taken && FindNextFileW(files, &found));
  FindClose(files);
  return taken;
}

}  // namespace

KIVAPI BOOL WINAPI zorbelListStore(HKIVMAN handle, ZORBELLISTPROC visit, LPVOID context) {
  // FALSE only for a missing handle or callback. A store folder that is missing, or too long for
  // the pattern, still returns TRUE after no visits.
  if (!handle || !visit) return FALSE;
  const CFileMan& store = static_cast<CKivMan*>(handle)->store();
  WCHAR pattern[CFileMan::kPathChars + 4];
  if (!wide_copy(pattern, std::size(pattern), store.store_folder()) ||
      !wide_append(pattern, std::size(pattern), TEXT("\\ID*")))
    return TRUE;
  WIN32_FIND_DATAW found;
  HANDLE ids = FindFirstFileW(pattern, &found);
  if (ids == INVALID_HANDLE_VALUE) return TRUE;
  do {
    // Files that match ID* are skipped; only folders are reported.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    WCHAR folder[CFileMan::kPathChars], name[MAX_PATH] = {};
    if (!wide_copy(folder, std::size(folder), store.store_folder()) ||
        !wide_append(folder, std::size(folder), TEXT("\\")) ||
        !wide_append(folder, std::size(folder), found.cFileName) || !first_file(folder, name))
      name[0] = 0;
    // Adding 2 skips the "ID" prefix. For example, "ID007" gives 7, and "IDX" gives 0.
    const LONG id = leading_number(found.cFileName + 2);
    // The callback's answer is ignored, so every matching folder is visited.
    visit(id, name, id == store.current_id() ? TRUE : FALSE, context);
  } while (FindNextFileW(ids, &found));
  FindClose(ids);
  return TRUE;
}

KIVAPI BOOL WINAPI zorbelGetSelection(HKIVMAN handle, BOOL* made, WORD* current_id) {
  if (!handle || !made || !current_id) return FALSE;
  const CFileMan& store = static_cast<CKivMan*>(handle)->store();
  *made = store.selection_made() ? TRUE : FALSE;
  *current_id = store.current_id();
  return TRUE;
}

KIVAPI LONG WINAPI zorbelGetBmpPath(HKIVMAN handle, LPWSTR path, DWORD length) {
  if (!handle) return kNullGetBmpInfo;
  if (!path || length == 0) return kNoPathBuffer;
  WCHAR found[CFileMan::kPathChars];
  LONG result = static_cast<CKivMan*>(handle)->store().GetBmpPath(found);
  // The buffer is cleared first, so an empty current path comes back as an empty string with kOk.
  path[0] = 0;
  if (result == kOk && !wide_copy(path, length, found)) {
    // wide_copy leaves a cut prefix in the buffer, so it is cleared again, and a path that does
    // not fit reports kNoFileForID.
    path[0] = 0;
    result = kNoFileForID;
  }
  if (result != kOk) set_pending_message(kMesBitmapFile);
  return result;
}
