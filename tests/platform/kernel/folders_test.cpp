// Folders, their enumeration, the temporary folder, and access lists on permission bits.
#include "platform/testing/faults.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/aclapi.h>
#include <win/winbase.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

using platform::testing::FaultScope;

class Folders : public platform::testing::PlatformRootTest {
 protected:
  // Collects every name FindFirstFileW and FindNextFileW report for the pattern, in the order they
  // come. A pattern that matches nothing, or whose folder is missing, yields an empty vector, so
  // the test checks the error codes for those cases directly.
  std::vector<std::u16string> enumerate(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    // The loop stops when FindNextFileW fails. The error must then be ERROR_NO_MORE_FILES, so a
    // listing cut short by any other failure is caught instead of passing as a shorter list.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
  }
  mode_t mode_of(const std::string& relative) {
    struct stat st;
    EXPECT_EQ(stat((root_ + "/" + relative).c_str(), &st), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so a
    // folder open to all compares equal to 0777.
    return st.st_mode & 07777;
  }
};

TEST_F(Folders, EnumerationListsDotsFirstThenNamesInOrder) {
  std::filesystem::create_directories(root_ + "/dir/sub");
  // Five bytes, read back below as an nFileSizeLow of 5. b.bmp is made before a.txt, so the sorted
  // listing does not follow creation order.
  std::ofstream(root_ + "/dir/b.bmp") << "12345";
  std::ofstream(root_ + "/dir/a.txt") << "1";
  // Names that sort before "." byte by byte still come after the two dots.
  for (const char* early : {"-dash", " blank", "!bang", "#hash", "+plus", ",comma"})
    std::ofstream(root_ + "/dir/" + early) << "";
  // After the two dots the rest come in byte order: " blank" (0x20) before "!bang" (0x21), and so
  // on up to "-dash" (0x2D), then the names starting with a letter.
  EXPECT_EQ(enumerate(wide("dir") + u"\\*"),
            (std::vector<std::u16string>{u".", u"..", u" blank", u"!bang", u"#hash", u"+plus",
                                         u",comma", u"-dash", u"a.txt", u"b.bmp", u"sub"}));
  // The wildcard filters by name, so only the one .bmp file matches.
  EXPECT_EQ(enumerate(wide("dir") + u"\\*.bmp"), (std::vector<std::u16string>{u"b.bmp"}));

  WIN32_FIND_DATAW data;
  std::u16string exact = wide("dir") + u"\\b.bmp";
  HANDLE find = FindFirstFileW(exact.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"b.bmp");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // A plain file reports FILE_ATTRIBUTE_NORMAL alone, and the subfolder below reports
  // FILE_ATTRIBUTE_DIRECTORY alone, with no other bits set.
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
  FindClose(find);
  std::u16string sub = wide("dir/sub");
  // A path with no wildcard that names a folder finds the folder itself, not its contents.
  find = FindFirstFileW(sub.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(find);

  // The two misses give different errors. A missing name in an existing folder gives
  // ERROR_FILE_NOT_FOUND, and a pattern under a folder that does not exist gives
  // ERROR_PATH_NOT_FOUND.
  std::u16string missing = wide("dir/none"), missing_folder = wide("none") + u"\\*";
  EXPECT_EQ(FindFirstFileW(missing.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(missing_folder.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Folders, CreateAndRemoveReportThePlatformsErrors) {
  std::u16string folder = wide("made"), deep = wide("none/deeper");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // The parent "none" does not exist and is not made along the way, so the call fails with
  // ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryW(deep.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  std::ofstream(root_ + "/made/file") << "x";
  EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  {
    // Armed with 1, the first RemoveDirectoryW in this scope fails. The file is removed first, so
    // the fault is the only reason left for the failure, and the folder must survive it. Once the
    // scope ends, the same call succeeds.
    FaultScope fault("RemoveDirectoryW", 1);
    std::filesystem::remove(root_ + "/made/file");
    EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/made"));
  }
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/made"));
}

TEST_F(Folders, TemporaryFolderLiesBelowTheRoot) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  // The root's Temp folder with a forward slash at the end. The returned length counts characters
  // without the terminator.
  std::u16string expected = wide("Temp") + u"/";
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_EQ(length, expected.size());
  // The fixture's SetUp makes only the root, yet the Temp folder exists once GetTempPathW has
  // returned.
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/Temp"));
  // A short buffer learns the size it needs, terminator included.
  EXPECT_EQ(GetTempPathW(3, buffer), expected.size() + 1);
  // Armed for the next call, which then returns 0. The scope lasts to the end of the test.
  FaultScope fault("GetTempPathW", 1);
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 0u);
}

// An inheritable grant to the local users opens the folder and everything made in it later;
// without one, new files keep the process's usual permissions.
TEST_F(Folders, InheritableGrantToUsersOpensTheFolderAndItsContents) {
  // With umask 022, a folder made without a list comes out 0755 and a file 0644. The 0777 and 0666
  // seen under store can therefore only come from the grant. The old mask is put back at the end.
  mode_t old_mask = umask(022);
  std::u16string store = wide("store"), plain = wide("plain");
  ASSERT_TRUE(CreateDirectoryW(store.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));

  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  // The built-in Users group SID: two sub-authorities, the built-in domain and the users alias,
  // with the remaining six slots unused.
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                       DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users));
  EXPLICIT_ACCESS_W grant{};
  // Read, write and delete map to 0777 on folders and 0666 on the file, which gets no execute
  // bits.
  grant.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE | DELETE;
  grant.grfAccessMode = SET_ACCESS;
  // Passes the entry on to folders and files created inside later, which is what gives store/sub
  // and its file their open modes.
  grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  // With TRUSTEE_IS_SID, the name field carries the SID pointer itself, hence the cast.
  grant.Trustee.ptstrName = static_cast<LPWSTR>(users);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &grant, nullptr, &acl), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(SetNamedSecurityInfoW(store.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
            DWORD(ERROR_SUCCESS));
  // The list and the SID are released before any mode is checked, so the modes must already be in
  // place when SetNamedSecurityInfoW returns.
  LocalFree(acl);
  FreeSid(users);

  EXPECT_EQ(mode_of("store"), 0777u);
  std::u16string sub = wide("store/sub"), file = wide("store/sub/file.bmp"),
                 other = wide("plain/file.bmp");
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  h = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(mode_of("store/sub"), 0777u);
  EXPECT_EQ(mode_of("store/sub/file.bmp"), 0666u);
  // The umask 022 applied to 0777 and 0666 gives the plain folder 0755 and its file 0644.
  EXPECT_EQ(mode_of("plain"), 0755u);
  EXPECT_EQ(mode_of("plain/file.bmp"), 0644u);
  umask(old_mask);
}

// A folder made with an access list of its own has exactly that access from the start,
// whatever its parent passes on: one for its owner alone is private to its owner.
TEST_F(Folders, FolderMadeWithItsOwnAccessList) {
  // A mask of 0, so the modes show only what the access lists grant and 0777 is not cut down.
  mode_t old_mask = umask(0);
  SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
  PSID owner = nullptr, users = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&creator, 1, SECURITY_CREATOR_OWNER_RIGHTS_RID, 0, 0, 0, 0, 0, 0, 0, &owner));
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                       &users));
  // Builds a one-entry list granting GENERIC_ALL to who, inheritable by folders and files. The
  // caller owns the result and frees it with LocalFree. TrusteeType stays zero from the
  // value-initialisation.
  auto acl_for = [](PSID who) {
    EXPLICIT_ACCESS_W grant{};
    grant.grfAccessPermissions = GENERIC_ALL;
    grant.grfAccessMode = SET_ACCESS;
    grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(who);
    PACL acl = nullptr;
    EXPECT_EQ(SetEntriesInAclW(1, &grant, nullptr, &acl), DWORD(ERROR_SUCCESS));
    return acl;
  };
  PACL owner_only = acl_for(owner), everyone = acl_for(users);
  // The open parent would pass its access on to a folder made without a list.
  std::u16string open_parent = wide("open");
  ASSERT_TRUE(CreateDirectoryW(open_parent.c_str(), nullptr));
  // The parent is opened to users, so a child folder made without a list of its own would show
  // 0777.
  ASSERT_EQ(SetNamedSecurityInfoW(open_parent.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  everyone, nullptr),
            DWORD(ERROR_SUCCESS));
  struct Case {
    const char* name;
    PACL acl;
    mode_t mode;
  } cases[] = {{"open/private", owner_only, 0700}, {"open/shared", everyone, 0777}, {"open/inherits", nullptr, 0777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // The DACL is marked present and not defaulted. In the null-list case the descriptor is still
    // built but is not passed at creation.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, c.acl, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryW(wide(c.name).c_str(), c.acl ? &attributes : nullptr));
    EXPECT_EQ(mode_of(c.name), c.mode);
    // A second create fails with ERROR_ALREADY_EXISTS even when attributes are given, so an
    // existing folder's access is not replaced this way.
    EXPECT_FALSE(CreateDirectoryW(wide(c.name).c_str(), &attributes));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  }
  LocalFree(owner_only);
  LocalFree(everyone);
  FreeSid(owner);
  FreeSid(users);
  umask(old_mask);
}

}  // namespace
