// CFileMan: the store of watermark bitmaps. Each bitmap is a copy of the user's file in a folder
// of its own, "ID%03d" below the store folder; the selection state says which ID is current,
// which is committed and which is kept as a snapshot.
#pragma once

#include <win/windef.h>

class CFileMan {
 public:
  static constexpr size_t kBaseChars = 260;
  static constexpr size_t kStoreChars = 520;
  static constexpr size_t kPathChars = 520;

  CFileMan(LPCWSTR first_folder, LPCWSTR second_folder);
  virtual ~CFileMan();

  LONG GetBmpPath(WCHAR* path);
  // `made`, when given, receives the length of the uppermost store folder this call made (0
  // for none), so that a failed addition can take back exactly those.
  LONG NewBmpPath(LPCWSTR source, WORD* id, WCHAR (&destination)[kPathChars],
                  size_t* made = nullptr);
  LONG CopyBmpIn(LPCWSTR source, WORD* id);
  void SelectBmpID(WORD id);
  void DeleteBmpID(WORD id);
  // Takes back an ID that NewBmpPath reserved for an addition that failed: its folder, and the
  // store folders that NewBmpPath made once they are empty again.
  void AbandonNewBmp(WORD id, size_t made);

  // kivDeleteBmp, kivStoreBmp and kivRestoreBmp on this store.
  void Accept();
  void Revert();
  void DropSnapshot();
  void ClearStore();
  void StoreSnapshot();
  WORD RestoreSnapshot();

  const WCHAR* base_folder() const { return base_folder_; }
  const WCHAR* store_folder() const { return store_folder_; }
  WORD current_id() const { return current_id_; }
  WORD committed_id() const { return committed_id_; }
  bool selection_made() const { return selection_made_ != 0; }

 private:
  // The folder of an ID: store folder, "\" and the folder name; false when it does not fit.
  bool id_folder(WORD id, WCHAR (&path)[kPathChars]) const;
  void derive_folders(LPCWSTR first_folder, LPCWSTR second_folder);
  // Without a base folder the store has no place: the store folder would hang off the file
  // system's root.
  bool has_base() const { return base_folder_[0] != 0; }
  // The store folder and the folders above it up to the base are plain folders.
  bool store_reachable() const;
  // Removes the store folders from the store folder up to the one at `made` characters, as
  // long as they are empty.
  void remove_made_folders(size_t made);
  void forget_snapshot_of(WORD id);

  WCHAR base_folder_[kBaseChars];
  WCHAR store_folder_[kStoreChars];
  WORD current_id_ = 0;
  WORD committed_id_ = 0;
  LONG selection_made_ = 0;
  LONG snapshot_held_ = 0;
  WORD snapshot_id_ = 0;
};

// Folder routines of the store.
namespace zorbel {

bool GetSpecialFolder(int folder, WCHAR (&path)[MAX_PATH]);
void CleanFolderName(WCHAR* name);
bool PathExists(LPCWSTR path);
// Creates the folder and its missing parents, sharing each folder it made. Returns the length
// of the path of the uppermost folder it made, 0 when it made none.
size_t CreateFolderTree(WCHAR* path);
// Creates one folder, failing when it exists, and shares it as CreateFolderTree does.
bool CreateSharedFolder(WCHAR* path);
// True when every folder of `folder` below `base`, `folder` itself included, is a plain folder
// as far as they exist: no link leads out of the base. False when there is no base.
bool LinkFreeUpTo(LPCWSTR base, LPCWSTR folder);
void DeleteFolderTree(LPCWSTR path);
void RemoveEmptyFolders(LPCWSTR base, WCHAR* path);

}  // namespace zorbel
