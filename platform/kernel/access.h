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

#include <string>

namespace platform::kernel {

// The folder part of a Linux path ("." when there is none).
std::string parent_folder(const std::string& path);

// True for a folder that passes open access on to what is created inside it.
bool passes_access_on(const std::string& folder);

// Gives a newly created file or folder the bits its parent folder passes on, if any.
void apply_inherited_access(const std::string& path, bool is_folder);

}  // namespace platform::kernel
