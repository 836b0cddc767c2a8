// Access lists on Linux permission bits.
//
// An access list that grants the local users' groups (Users, Authenticated Users, Everyone)
// read, write and delete rights opens the Linux "group" and "other" bits. When the entry is
// inheritable, the folder becomes world-writable without the sticky bit, and that combination
// is how the stand-in remembers the inheritance: files and folders created inside such a folder
// receive the same open bits (see `apply_inherited_access`). A sticky folder such as /tmp
// passes nothing on. The system account and the administrators stand for root, which needs no
// bits.
#pragma once

#include <win/winbase.h>

#include <string>
#include <sys/stat.h>

namespace platform::kernel {

// The read-only attribute is the absence of the owner's write bit. It is the file's own mark,
// not a right of the caller: it holds for root as for everyone else.
inline bool is_read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The platform's attributes of what lstat describes. A symbolic link is described by itself
// and only as a reparse point: what it points at is never looked at, so neither the folder
// flag nor the read-only mark of its target shows.
DWORD attributes_of(const struct stat& st);

// The permission bits an access list gives: the owner's bits as they are (`owner_bits`, with
// the sticky bit of a folder), grants to the local users' groups opening the group and other
// bits, denials closing them. A null list opens everything, as the platform gives everyone
// full access through an object without one. Entries for anyone else (the owner-rights
// identity, the system account, the administrators) open nothing.
mode_t mode_of_access_list(PACL dacl, bool folder, mode_t owner_bits);

// True for a list SetEntriesInAclW made.
bool is_access_list(PACL dacl);

// Sets the permission bits of `path` itself; a symbolic link there is refused (ELOOP), so
// that no mode is ever changed through one.
bool set_mode_nofollow(const std::string& path, mode_t mode);

// The folder part of a Linux path ("." when there is none).
std::string parent_folder(const std::string& path);

// True for a folder that passes open access on to what is created inside it.
bool passes_access_on(const std::string& folder);

// Gives a newly created file or folder the bits its parent folder passes on, if any. A link
// found in its place is left alone.
void apply_inherited_access(const std::string& path, bool is_folder);

}  // namespace platform::kernel
