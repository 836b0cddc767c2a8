// Folder routines of the store: special folders, clean names, creating shared folder trees,
// deleting trees and removing emptied parents.
#include "bitmap_store.h"
#include "wide_text.h"

#include <win/aclapi.h>
#include <win/shlobj.h>

#include <iterator>

namespace zorbel {

bool GetSpecialFolder(int folder, WCHAR (&path)[MAX_PATH]) {
  path[0] = 0;
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    LPITEMIDLIST list = nullptr;
    bool found = false;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder, &list)) && list) {
      found = SHGetPathFromIDListW(list, path) != FALSE;
      allocator->Free(list);
    }
    allocator->Release();
    if (found) return true;
  }
  // Older shells offer the lookup only through these modules. A module that answered stays
  // loaded.
  if (HMODULE shfolder = LoadLibraryW(TEXT("shfolder.dll"))) {
    auto get_folder_path =
        reinterpret_cast<PFNSHGETFOLDERPATHW>(GetProcAddress(shfolder, "SHGetFolderPathW"));
    if (get_folder_path && get_folder_path(nullptr, folder, nullptr, 0, path) == S_OK) return true;
    FreeLibrary(shfolder);
  }
  if (HMODULE shell32 = LoadLibraryW(TEXT("shell32.dll"))) {
    auto get_special = reinterpret_cast<PFNSHGETSPECIALFOLDERPATHW>(
        GetProcAddress(shell32, "SHGetSpecialFolderPathW"));
    if (get_special && get_special(nullptr, path, folder, FALSE)) return true;
    FreeLibrary(shell32);
  }
  path[0] = 0;
  return false;
}

void CleanFolderName(WCHAR* name) {
  static const WCHAR forbidden[] = TEXT("\"*/:<>?\\|");
  for (; name && *name; ++name)
    for (WCHAR c : forbidden)
      if (c && *name == c) *name = u' ';
}

bool PathExists(LPCWSTR path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The store is shared by everyone who prints: the local users may read, write and delete what
// is inside; the system account and the administrators have full control. The entries are
// inherited by everything created inside later. Failures leave the folder as it was made.
static void share_folder(WCHAR* path) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr, system = nullptr, administrators = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0,
                           0, 0, 0, &users);
  AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                           0, 0, 0, &administrators);
  if (users && system && administrators) {
    EXPLICIT_ACCESS_W entries[3] = {};
    PSID sids[3] = {users, system, administrators};
    DWORD rights[3] = {FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE,
                       GENERIC_ALL, GENERIC_ALL};
    for (int i = 0; i < 3; ++i) {
      entries[i].grfAccessPermissions = rights[i];
      entries[i].grfAccessMode = SET_ACCESS;
      entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
      entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
      entries[i].Trustee.TrusteeType = i == 1 ? TRUSTEE_IS_USER : TRUSTEE_IS_GROUP;
      entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    PACL acl = nullptr;
    if (SetEntriesInAclW(3, entries, nullptr, &acl) == ERROR_SUCCESS && acl) {
      SetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            acl, nullptr);
      LocalFree(acl);
    }
  }
  for (PSID sid : {users, system, administrators})
    if (sid) FreeSid(sid);
}

bool CreateSharedFolder(WCHAR* path) {
  if (!CreateDirectoryW(path, nullptr)) return false;
  share_folder(path);
  return true;
}

// Only a folder this call made is shared: one that was there already, made by someone else a
// moment ago or planted, keeps the access it has.
size_t CreateFolderTree(WCHAR* path) {
  if (PathExists(path)) return 0;
  long separator = last_separator(path);
  if (!path[0] || separator < 0) return 0;
  path[separator] = 0;
  size_t made = CreateFolderTree(path);
  path[separator] = u'\\';
  if (!CreateDirectoryW(path, nullptr)) return made;  // perhaps someone else made it just now
  share_folder(path);
  return made ? made : wide_length(path);
}

bool LinkFreeUpTo(LPCWSTR base, LPCWSTR folder) {
  size_t start = wide_length(base);
  if (start == 0) return false;
  WCHAR part[CFileMan::kPathChars];
  if (!wide_copy(part, std::size(part), folder)) return false;
  size_t length = wide_length(part);
  for (size_t end = start + 1; end <= length; ++end) {
    if (end < length && !is_separator(part[end])) continue;
    if (is_separator(part[end - 1])) continue;  // an empty name between two separators
    WCHAR kept = part[end];
    part[end] = 0;
    DWORD attributes = GetFileAttributesW(part);
    part[end] = kept;
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing lies beyond
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
  }
  return true;
}

// A link, to a folder or a file, goes as itself; the platform removes a folder link with
// RemoveDirectoryW and a file link with DeleteFileW.
static void remove_link(LPCWSTR path) {
  if (!DeleteFileW(path)) RemoveDirectoryW(path);
}

// Everything in the store may have been planted by another user: a link is removed, never
// descended into, and its target's read-only mark is never touched. The folder itself may be
// such a link.
void DeleteFolderTree(LPCWSTR path) {
  DWORD self = GetFileAttributesW(path);
  if (self != INVALID_FILE_ATTRIBUTES && (self & FILE_ATTRIBUTE_REPARSE_POINT)) {
    remove_link(path);
    return;
  }
  WCHAR pattern[CFileMan::kPathChars + 2];
  if (wide_copy(pattern, std::size(pattern), path) && wide_append(pattern, std::size(pattern), TEXT("\\*"))) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (wide_equal(data.cFileName, TEXT(".")) || wide_equal(data.cFileName, TEXT(".."))) continue;
        WCHAR entry[CFileMan::kPathChars + MAX_PATH + 1];
        if (!wide_copy(entry, std::size(entry), path) ||
            !wide_append(entry, std::size(entry), TEXT("\\")) ||
            !wide_append(entry, std::size(entry), data.cFileName))
          continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          remove_link(entry);
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteFolderTree(entry);
        } else {
          if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(entry, data.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
          DeleteFileW(entry);
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  RemoveDirectoryW(path);
}

void RemoveEmptyFolders(LPCWSTR base, WCHAR* path) {
  if (!path[0] || wide_equal(path, base)) return;
  if (PathExists(path) && !RemoveDirectoryW(path)) return;
  long separator = last_separator(path);
  if (separator < 0) return;
  path[separator] = 0;
  RemoveEmptyFolders(base, path);
  path[separator] = u'\\';
}

}  // namespace zorbel
