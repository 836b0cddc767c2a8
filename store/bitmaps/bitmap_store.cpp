// CFileMan: folder derivation, ID reservation, copies into the store, and the selection state
// with its keep rule.
#include "bitmap_store.h"
#include "error_codes.h"
#include "wide_text.h"

#include <win/shlobj.h>

#include <iterator>

using namespace zorbel;

CFileMan::CFileMan(LPCWSTR first_folder, LPCWSTR second_folder) {
  derive_folders(first_folder, second_folder);
}

CFileMan::~CFileMan() = default;

// The base folder is the common application data folder. Old NT systems (3 and 4) lack it; there
// it is made from the all-users start menu's parent and the name of the user's application data
// folder. Then the user's application data folder, and last the temporary folder.
void CFileMan::derive_folders(LPCWSTR first_folder, LPCWSTR second_folder) {
  base_folder_[0] = 0;
  WCHAR found[MAX_PATH];
  if (GetSpecialFolder(CSIDL_COMMON_APPDATA, found)) {
    wide_copy(base_folder_, kBaseChars, found);
  } else {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    WCHAR start_menu[MAX_PATH], app_data[MAX_PATH];
    if (GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        (version.dwMajorVersion == 3 || version.dwMajorVersion == 4) &&
        GetSpecialFolder(CSIDL_COMMON_STARTMENU, start_menu) &&
        GetSpecialFolder(CSIDL_APPDATA, app_data)) {
      long menu_cut = last_separator(start_menu), data_cut = last_separator(app_data);
      if (menu_cut >= 0 && data_cut >= 0) {
        start_menu[menu_cut + 1] = 0;
        if (!wide_copy(base_folder_, kBaseChars, start_menu) ||
            !wide_append(base_folder_, kBaseChars, app_data + data_cut + 1))
          base_folder_[0] = 0;  // a cut path would name another folder
      }
    }
  }
  if (!base_folder_[0]) {
    if (GetSpecialFolder(CSIDL_APPDATA, found))
      wide_copy(base_folder_, kBaseChars, found);
    else if (GetTempPathW(DWORD(kBaseChars), base_folder_) >= kBaseChars)
      base_folder_[0] = 0;
  }

  // Folder names contribute at most 99 characters each; the base holds at most 259, so the
  // whole store path always fits its 520 characters.
  wide_copy(store_folder_, kStoreChars, base_folder_);
  for (LPCWSTR name : {first_folder, second_folder}) {
    if (!name) continue;
    WCHAR clean[100];
    wide_copy(clean, std::size(clean), name);
    CleanFolderName(clean);
    wide_append(store_folder_, kStoreChars, TEXT("\\"));
    wide_append(store_folder_, kStoreChars, clean);
  }
  wide_append(store_folder_, kStoreChars, TEXT("\\PrinterDriver\\Bmp"));
}

bool CFileMan::id_folder(WORD id, WCHAR (&path)[kPathChars]) const {
  WCHAR name[8];
  id_folder_name(id, name);
  return wide_copy(path, kPathChars, store_folder_) && wide_append(path, kPathChars, TEXT("\\")) &&
         wide_append(path, kPathChars, name);
}

LONG CFileMan::GetBmpPath(WCHAR* path) {
  if (!path) return kNoPathBuffer;
  if (!selection_made_) return kNoSelection;
  path[0] = 0;
  if (current_id_ == 0) return kOk;
  if (!has_base()) return kNoFileForID;  // there is no store to hold the file
  WCHAR folder[kPathChars], pattern[kPathChars + 2];
  if (!id_folder(current_id_, folder) || !wide_copy(pattern, std::size(pattern), folder) ||
      !wide_append(pattern, std::size(pattern), TEXT("\\*")))
    return kNoFileForID;
  // An ID folder that is a link, or lies behind one, holds someone else's files, not the
  // store's; the file itself is opened without following links.
  if (!LinkFreeUpTo(base_folder_, folder)) return kNoFileForID;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return kNoFileForID;
  bool taken = false;
  do {
    if (wide_equal(data.cFileName, TEXT(".")) || wide_equal(data.cFileName, TEXT("..")) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    // Cut to the buffer, as the caller's buffer is all there is.
    wide_copy(path, kPathChars, folder);
    wide_append(path, kPathChars, TEXT("\\"));
    wide_append(path, kPathChars, data.cFileName);
    taken = true;
  } while (!taken && FindNextFileW(find, &data));
  FindClose(find);
  return taken ? kOk : kNoFileForID;
}

bool CFileMan::store_reachable() const {
  return has_base() && LinkFreeUpTo(base_folder_, store_folder_);
}

// The lowest free ID is reserved by creating its folder exclusively: when another manager, in
// this process or another, takes the same number first, the creation fails and the search
// moves on, so no two additions share a folder. A store without a base folder, or one reached
// through a link, takes nothing: what it would write could land anywhere.
LONG CFileMan::NewBmpPath(LPCWSTR source, WORD* id, WCHAR (&destination)[kPathChars],
                          size_t* made) {
  if (made) *made = 0;
  if (!source || !source[0]) return kEmptySourcePath;
  if (!store_reachable()) return kCopyIntoStore;
  LPCWSTR name = source + last_separator(source) + 1;
  for (DWORD n = 1; n <= 0xFFFF; ++n) {
    WCHAR folder[kPathChars];
    id_folder(WORD(n), folder);
    if (PathExists(folder)) continue;
    bool reserved = false;
    // The store folder may vanish between its creation and ours when another manager clears
    // it at that moment; a few tries settle it.
    for (int attempt = 0; attempt < 3 && !reserved; ++attempt) {
      WCHAR parent[kStoreChars];
      wide_copy(parent, kStoreChars, store_folder_);
      size_t top = CreateFolderTree(parent);
      if (made && top && (*made == 0 || top < *made)) *made = top;
      reserved = CreateSharedFolder(folder);
      if (!reserved && GetLastError() != ERROR_PATH_NOT_FOUND) break;
    }
    if (!reserved) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return kCopyIntoStore;
    }
    // A destination that does not fit would name another file, and a link slipped in above
    // the new folder would lead out of the store: either way the ID is given back.
    if (!store_reachable()) return kCopyIntoStore;
    if (!wide_copy(destination, kPathChars, folder) ||
        !wide_append(destination, kPathChars, TEXT("\\")) ||
        !wide_append(destination, kPathChars, name)) {
      DeleteFolderTree(folder);
      return kCopyIntoStore;
    }
    *id = WORD(n);
    return kOk;
  }
  return kCopyIntoStore;  // every ID from 1 to 65535 is taken
}

// A failed addition leaves the disk as it found it: the new ID folder goes, and so do the
// store folders that this addition made, once they are empty again; folders that were there
// before stay, empty or not. The copy never overwrites: the new folder is shared, and a file
// found in it was planted there.
LONG CFileMan::CopyBmpIn(LPCWSTR source, WORD* id) {
  WORD new_id = 0;
  WCHAR destination[kPathChars];
  size_t made = 0;
  LONG result = NewBmpPath(source, &new_id, destination, &made);
  if (result == kOk && !CopyFileW(source, destination, TRUE)) {
    DeleteBmpID(new_id);
    result = kCopyIntoStore;
  }
  if (result == kCopyIntoStore) {
    remove_made_folders(made);
    set_pending_message(kMesStoreFull);
  }
  if (result == kOk) *id = new_id;
  return result;
}

void CFileMan::AbandonNewBmp(WORD id, size_t made) {
  DeleteBmpID(id);
  remove_made_folders(made);
}

void CFileMan::remove_made_folders(size_t made) {
  if (made == 0 || !store_reachable()) return;
  WCHAR path[kStoreChars];
  wide_copy(path, kStoreChars, store_folder_);
  while (wide_length(path) >= made) {
    if (PathExists(path) && !RemoveDirectoryW(path)) return;
    long separator = last_separator(path);
    if (separator < 0) return;
    path[separator] = 0;
  }
}

void CFileMan::SelectBmpID(WORD id) {
  if (!selection_made_) {
    committed_id_ = current_id_ = id;
    selection_made_ = 1;
    return;
  }
  // The keep rule.
  if (current_id_ != 0 && current_id_ != committed_id_ && current_id_ != id &&
      !(snapshot_held_ && current_id_ == snapshot_id_))
    DeleteBmpID(current_id_);
  current_id_ = id;
}

// Once its folder is gone, an ID is free for any manager to take: a snapshot still naming it
// would later delete another manager's bitmap, so the snapshot goes with the folder.
void CFileMan::forget_snapshot_of(WORD id) {
  if (snapshot_held_ && snapshot_id_ == id) {
    snapshot_held_ = 0;
    snapshot_id_ = 0;
  }
}

void CFileMan::DeleteBmpID(WORD id) {
  if (id == 0) return;
  forget_snapshot_of(id);
  WCHAR folder[kPathChars];
  if (store_reachable() && id_folder(id, folder)) DeleteFolderTree(folder);
}

void CFileMan::Accept() {
  if (!selection_made_ || current_id_ == committed_id_) return;
  DeleteBmpID(committed_id_);
  committed_id_ = current_id_;
}

void CFileMan::Revert() {
  if (!selection_made_ || current_id_ == committed_id_) return;
  DeleteBmpID(current_id_);
  current_id_ = committed_id_;
}

void CFileMan::DropSnapshot() {
  if (snapshot_held_ && snapshot_id_ != committed_id_ && snapshot_id_ != current_id_)
    DeleteBmpID(snapshot_id_);
  snapshot_held_ = 0;
  snapshot_id_ = 0;
}

// Clearing deletes every ID folder, the snapshot's among them, so the snapshot goes too. Only
// a store reached without links is deleted; the folder itself may be a link, which goes.
void CFileMan::ClearStore() {
  current_id_ = committed_id_ = 0;
  selection_made_ = 0;
  snapshot_held_ = 0;
  snapshot_id_ = 0;
  WCHAR store[kStoreChars];
  wide_copy(store, kStoreChars, store_folder_);
  long separator = last_separator(store);
  if (!has_base() || separator < 0) return;
  store[separator] = 0;
  bool reachable = LinkFreeUpTo(base_folder_, store);
  store[separator] = u'\\';
  if (!reachable) return;
  DeleteFolderTree(store_folder_);
  RemoveEmptyFolders(base_folder_, store);
}

// A new snapshot replaces the old one, whose folder goes unless it is the current ID or the
// committed ID: the committed bitmap is what a revert returns to.
void CFileMan::StoreSnapshot() {
  if (!selection_made_) return;
  if (snapshot_held_ && snapshot_id_ != current_id_ && snapshot_id_ != committed_id_)
    DeleteBmpID(snapshot_id_);
  snapshot_id_ = current_id_;
  snapshot_held_ = 1;
}

WORD CFileMan::RestoreSnapshot() {
  if (!snapshot_held_) return 0;
  SelectBmpID(snapshot_id_);
  snapshot_held_ = 0;
  snapshot_id_ = 0;
  return current_id_;
}
