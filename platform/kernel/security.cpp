// Security identifiers and access lists, mapped to Linux permission bits (see access.h).
#include "platform/kernel/access.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <win/aclapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {
namespace {

// A SID in the platform's layout: revision, count, authority, sub-authorities.
struct SidHeader {
  BYTE revision;
  // The number of DWORD sub-authorities stored right after this header; principal_of_sid uses it
  // to size its copy.
  BYTE count;
  // principal_of_sid classifies a SID by the last of these bytes alone.
  BYTE authority[6];
};

// Only local_users changes a mode; the other values are stored and matched by SET_ACCESS and
// REVOKE_ACCESS.
enum class Principal : DWORD { other, local_users, system, administrators };

// mode holds the ACCESS_MODE the entry was added with; SetEntriesInAclW stores only SET_ACCESS,
// GRANT_ACCESS or DENY_ACCESS.
struct AclEntry {
  DWORD access;
  DWORD mode;
  DWORD inheritance;
  Principal principal;
};

// Checked before any list is read, so that a list SetEntriesInAclW did not build is refused with
// ERROR_INVALID_ACL.
constexpr DWORD acl_magic = 0x4C434157;  // "WACL"

}  // namespace
}  // namespace platform::kernel

// The access list itself, kept in one local block so that LocalFree releases it.
struct _ACL {
  DWORD magic;
  DWORD count;
  // Declared with one slot but allocated for count entries (at least one slot), so entries[i] is
  // valid for i < count.
  pk::AclEntry entries[1];
};

namespace platform::kernel {
namespace {

// Precondition: sid points at a complete SID in the layout AllocateAndInitializeSid writes. Every
// sub[...] test below is guarded by a count check, so a count of 0 reads nothing.
Principal principal_of_sid(const BYTE* sid) {
  SidHeader header;
  std::memcpy(&header, sid, sizeof header);
  std::vector<DWORD> sub(header.count);
  if (header.count) std::memcpy(sub.data(), sid + sizeof header, header.count * sizeof(DWORD));
  BYTE authority = header.authority[5];
  if (authority == 1 && header.count == 1 && sub[0] == SECURITY_WORLD_RID)
    return Principal::local_users;
  if (authority != 5) return Principal::other;
  if (header.count == 1 && sub[0] == SECURITY_AUTHENTICATED_USER_RID) return Principal::local_users;
  if (header.count == 1 && sub[0] == SECURITY_LOCAL_SYSTEM_RID) return Principal::system;
  if (header.count == 2 && sub[0] == SECURITY_BUILTIN_DOMAIN_RID) {
    if (sub[1] == DOMAIN_ALIAS_RID_USERS) return Principal::local_users;
    if (sub[1] == DOMAIN_ALIAS_RID_ADMINS) return Principal::administrators;
  }
  return Principal::other;
}

// Compares the whole name exactly and with case, so "users" maps to other.
Principal principal_of_name(const char16_t* name) {
  std::string text = utf16_to_utf8(name);
  if (text == "Everyone" || text == "Users" || text == "BUILTIN\\Users" ||
      text == "Authenticated Users")
    return Principal::local_users;
  if (text == "SYSTEM" || text == "NT AUTHORITY\\SYSTEM") return Principal::system;
  if (text == "Administrators" || text == "BUILTIN\\Administrators")
    return Principal::administrators;
  return Principal::other;
}

// GENERIC_ALL is in both masks, so it counts as read and write at once.
constexpr DWORD read_rights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD write_rights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

}  // namespace

// Trailing slashes are skipped first: "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".".
std::string parent_folder(const std::string& path) {
  size_t slash = path.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True only for an existing, world-writable, non-sticky directory, which is the shape an
// inheritable write grant leaves; a failed stat gives false.
bool passes_access_on(const std::string& folder) {
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) &&
         !(st.st_mode & S_ISVTX);
}

DWORD attributes_of(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FILE_ATTRIBUTE_REPARSE_POINT;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (is_read_only(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool is_access_list(PACL dacl) { return dacl && dacl->magic == acl_magic; }

// Grants open bits first and denials close them afterwards, so a denial wins wherever it stands in
// the list. For example, a folder with owner_bits 01700 and an inheritable GENERIC_WRITE grant
// gets bits 03, giving 01733, and then loses the sticky bit, giving 0733. A null list returns
// before owner_bits are used.
mode_t mode_of_access_list(PACL dacl, bool folder, mode_t owner_bits) {
  mode_t mode = owner_bits;
  mode_t read_bits = folder ? 05 : 04, write_bits = folder ? 03 : 02;
  if (!dacl) return folder ? 0777 : 0666;
  for (DWORD i = 0; i < dacl->count; ++i) {
    const AclEntry& e = dacl->entries[i];
    if (e.principal != Principal::local_users || e.mode == DENY_ACCESS) continue;
    mode_t bits = ((e.access & read_rights) ? read_bits : 0) | ((e.access & write_rights) ? write_bits : 0);
    bool inherited = folder && (e.inheritance & SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    mode |= bits << 3;
    // A folder grant without inheritance opens the group bits only.
    if (inherited || !folder) mode |= bits;
    if (inherited && (e.access & write_rights)) mode &= ~mode_t(S_ISVTX);
  }
  // Denials close r and w but never x: 0755 denied GENERIC_READ becomes 0711.
  for (DWORD i = 0; i < dacl->count; ++i) {
    const AclEntry& e = dacl->entries[i];
    if (e.principal != Principal::local_users || e.mode != DENY_ACCESS) continue;
    mode_t bits = ((e.access & read_rights) ? 04 : 0) | ((e.access & write_rights) ? 02 : 0);
    mode &= ~mode_t((bits << 3) | bits);
  }
  return mode;
}

bool set_mode_nofollow(const std::string& path, mode_t mode) {
  // Linux gives a link no bits of its own; changing "the link" would change its target.
  if (fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
  // SetNamedSecurityInfoW answers ELOOP with ERROR_ACCESS_DENIED, the same answer it gives a link
  // it finds itself.
  if (errno == EOPNOTSUPP) errno = ELOOP;
  return false;
}

// Gives a new object under an access-passing parent 0777 for a folder, 0666 for a file or 0444 for
// a read-only file; links and paths lstat cannot see are left alone, and a failed change is
// ignored.
void apply_inherited_access(const std::string& path, bool is_folder) {
  if (!passes_access_on(parent_folder(path))) return;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  mode_t mode = is_folder ? 0777 : is_read_only(st) ? 0444 : 0666;
  set_mode_nofollow(path, mode);
}

}  // namespace platform::kernel

// Lays out a SidHeader and then nSubAuthorityCount DWORDs in one malloc block, so two
// sub-authorities take 8 + 8 = 16 bytes; FreeSid releases the block.
WINBASEAPI BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                BYTE nSubAuthorityCount, DWORD s0, DWORD s1,
                                                DWORD s2, DWORD s3, DWORD s4, DWORD s5,
                                                DWORD s6, DWORD s7, PSID* pSid) {
  if (!pSid) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  *pSid = nullptr;
  // *pSid is already null here, so every failure from here on leaves it null.
  if (fault_armed("AllocateAndInitializeSid")) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  if (!pIdentifierAuthority || nSubAuthorityCount > 8) return pk::fail(ERROR_INVALID_SID, FALSE);
  const DWORD sub[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  size_t size = sizeof(pk::SidHeader) + nSubAuthorityCount * sizeof(DWORD);
  auto* sid = static_cast<BYTE*>(std::malloc(size));
  if (!sid) return pk::fail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  pk::SidHeader header{1, nSubAuthorityCount, {}};
  std::memcpy(header.authority, pIdentifierAuthority->Value, 6);
  std::memcpy(sid, &header, sizeof header);
  std::memcpy(sid + sizeof header, sub, nSubAuthorityCount * sizeof(DWORD));
  *pSid = sid;
  return TRUE;
}

WINBASEAPI PVOID WINAPI FreeSid(PSID pSid) {
  std::free(pSid);
  return nullptr;
}

// Entries of the old list come first; SET_ACCESS and REVOKE_ACCESS drop the earlier entries of
// the same principal, GRANT_ACCESS and DENY_ACCESS add to them.
WINBASEAPI DWORD WINAPI SetEntriesInAclW(ULONG cCountOfExplicitEntries,
                                         PEXPLICIT_ACCESS_W pListOfExplicitEntries, PACL OldAcl,
                                         PACL* NewAcl) {
  // A zero count may come with a null entry array.
  if (!NewAcl || (cCountOfExplicitEntries && !pListOfExplicitEntries))
    return ERROR_INVALID_PARAMETER;
  *NewAcl = nullptr;
  if (fault_armed("SetEntriesInAclW")) return ERROR_NOT_ENOUGH_MEMORY;
  std::vector<pk::AclEntry> entries;
  if (OldAcl) {
    if (OldAcl->magic != pk::acl_magic) return ERROR_INVALID_ACL;
    // The old list is copied, not changed; its caller still frees it.
    entries.assign(OldAcl->entries, OldAcl->entries + OldAcl->count);
  }
  for (ULONG i = 0; i < cCountOfExplicitEntries; ++i) {
    const EXPLICIT_ACCESS_W& e = pListOfExplicitEntries[i];
    if (!e.Trustee.ptstrName) return ERROR_INVALID_PARAMETER;
    // Several trustees collapse to local_users, so SET_ACCESS for Everyone also drops earlier
    // entries for Users; a trustee form other than SID or name counts as other.
    pk::Principal who =
        e.Trustee.TrusteeForm == TRUSTEE_IS_SID
            ? pk::principal_of_sid(reinterpret_cast<const BYTE*>(e.Trustee.ptstrName))
        : e.Trustee.TrusteeForm == TRUSTEE_IS_NAME ? pk::principal_of_name(e.Trustee.ptstrName)
                                                   : pk::Principal::other;
    if (e.grfAccessMode == SET_ACCESS || e.grfAccessMode == REVOKE_ACCESS)
      std::erase_if(entries, [who](const pk::AclEntry& old) { return old.principal == who; });
    // For example, an old list [GRANT users read] followed by SET_ACCESS users write gives [SET
    // users write]; any other access mode adds nothing.
    if (e.grfAccessMode == SET_ACCESS || e.grfAccessMode == GRANT_ACCESS ||
        e.grfAccessMode == DENY_ACCESS)
      entries.push_back({e.grfAccessPermissions, DWORD(e.grfAccessMode), e.grfInheritance, who});
  }
  // An empty list still gets one slot; LPTR zero-fills the block.
  size_t size = offsetof(_ACL, entries) + (entries.empty() ? 1 : entries.size()) * sizeof(pk::AclEntry);
  auto* acl = static_cast<PACL>(LocalAlloc(LPTR, size));
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  acl->magic = pk::acl_magic;
  acl->count = DWORD(entries.size());
  if (!entries.empty()) std::memcpy(acl->entries, entries.data(), entries.size() * sizeof(pk::AclEntry));
  *NewAcl = acl;
  return ERROR_SUCCESS;
}

// Resets every field, dropping any list set earlier.
WINBASEAPI BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
  if (!pSecurityDescriptor) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return pk::fail(ERROR_UNKNOWN_REVISION, FALSE);
  *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) = SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0,
                                                                                nullptr, nullptr, nullptr, nullptr};
  return TRUE;
}

WINBASEAPI BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                                 PACL pDacl, BOOL bDaclDefaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) return pk::fail(ERROR_INVALID_SECURITY_DESCR, FALSE);
  if (bDaclPresent && pDacl && !pk::is_access_list(pDacl)) return pk::fail(ERROR_INVALID_ACL, FALSE);
  // Both flags are cleared first so that no flag from an earlier call survives.
  sd->Control &= SECURITY_DESCRIPTOR_CONTROL(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (bDaclPresent) {
    sd->Control |= SE_DACL_PRESENT;
    if (bDaclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
    // Only the pointer is kept, so the list must live as long as the descriptor is used; a present
    // null list means full access.
    sd->Dacl = pDacl;
  } else {
    sd->Dacl = nullptr;
  }
  return TRUE;
}

// The owner keeps its bits. Grants to the local users' groups open the group and other bits
// (read: r and, on folders, x; write: w), denials close them. An inheritable write grant on a
// folder leaves it world-writable without the sticky bit, so that it passes access on; a grant
// that is not inherited opens the group bits only. A null list opens everything, as the
// platform gives everyone full access through an object without one.
WINBASEAPI DWORD WINAPI SetNamedSecurityInfoW(LPWSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                              SECURITY_INFORMATION SecurityInfo, PSID, PSID,
                                              PACL pDacl, PACL) {
  if (!pObjectName || ObjectType != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  if (fault_armed("SetNamedSecurityInfoW")) return ERROR_ACCESS_DENIED;
  // The owner, group and system-list arguments are ignored.
  if (!(SecurityInfo & DACL_SECURITY_INFORMATION)) return ERROR_SUCCESS;
  if (pDacl && pDacl->magic != pk::acl_magic) return ERROR_INVALID_ACL;
  std::string path = pk::native_path(pObjectName);
  // The list belongs to the object of that name; a symbolic link there is refused rather than
  // followed, so that the bits of whatever it points at never change.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return pk::error_from_errno(errno);
  if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  // The owner and sticky bits come from the object. For example, a 0644 file given a GENERIC_READ
  // grant to Users stays 0644 (0600|040|04), while a grant to SYSTEM alone leaves 0600.
  const mode_t mode = pk::mode_of_access_list(pDacl, S_ISDIR(st.st_mode), st.st_mode & (0700 | S_ISVTX));
  if (!pk::set_mode_nofollow(path, mode))
    return errno == ELOOP ? DWORD(ERROR_ACCESS_DENIED) : pk::error_from_errno(errno);
  return ERROR_SUCCESS;
}
