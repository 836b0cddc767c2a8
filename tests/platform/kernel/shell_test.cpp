// Special folders through the shell's three ways, and the platform version.
#include "platform/testing/faults.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/shlobj.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using platform::testing::FaultScope;

// Fixture over PlatformRootTest, which supplies root_ and wide(); it adds the one route to a
// folder path that needs several shell calls in a row.
class Shell : public platform::testing::PlatformRootTest {
 protected:
  // Gets the location as an item list, turns that list into a path, then frees the list and
  // releases the allocator. If the location call fails, the returned path is still "unchanged", so
  // the caller's comparison fails with a readable value instead of stray memory.
  std::u16string through_item_list(int csidl) {
    IMalloc* allocator = nullptr;
    EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
    LPITEMIDLIST list = nullptr;
    WCHAR path[MAX_PATH] = u"unchanged";
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list))) {
      EXPECT_TRUE(SHGetPathFromIDListW(list, path));
      // The item list is freed through the IMalloc that SHGetMalloc returned, not with delete or
      // free.
      allocator->Free(list);
    }
    allocator->Release();
    return path;
  }
};

// Each case is checked on three routes, which must all agree: the item list, SHGetFolderPathW
// resolved from shfolder.dll, and SHGetSpecialFolderPathW resolved from SHELL32.DLL. Each returned
// path must equal wide(c.relative), while the directory itself must exist under root_.
TEST_F(Shell, SpecialFoldersLieBelowTheRootAndExist) {
  // The user name comes from the password entry of the running uid, so the expected AppData path
  // follows the account that runs the test.
  std::string user = getpwuid(getuid())->pw_name;
  struct Case {
    int csidl;
    std::string relative;
  } cases[] = {
      {CSIDL_COMMON_APPDATA, "ProgramData"},
      {CSIDL_COMMON_STARTMENU, "ProgramData/Start Menu"},
      {CSIDL_APPDATA, "Users/" + user + "/AppData/Roaming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(through_item_list(c.csidl), wide(c.relative));
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/" + c.relative));

    // Loading by name and resolving with GetProcAddress checks the loader's export lookup as well
    // as the function itself.
    HMODULE shfolder = LoadLibraryW(u"shfolder.dll");
    ASSERT_NE(shfolder, nullptr);
    auto get_folder_path =
        reinterpret_cast<PFNSHGETFOLDERPATHW>(GetProcAddress(shfolder, "SHGetFolderPathW"));
    ASSERT_NE(get_folder_path, nullptr);
    // The same buffer is filled again by the SHELL32 route below, so each comparison sees only its
    // own call's result.
    WCHAR path[MAX_PATH];
    EXPECT_EQ(get_folder_path(nullptr, c.csidl, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::u16string(path), wide(c.relative));
    FreeLibrary(shfolder);

    HMODULE shell32 = LoadLibraryW(u"SHELL32.DLL");
    ASSERT_NE(shell32, nullptr);
    auto get_special = reinterpret_cast<PFNSHGETSPECIALFOLDERPATHW>(
        GetProcAddress(shell32, "SHGetSpecialFolderPathW"));
    ASSERT_NE(get_special, nullptr);
    EXPECT_TRUE(get_special(nullptr, path, c.csidl, FALSE));
    EXPECT_EQ(std::u16string(path), wide(c.relative));
    // An unknown export name must give null rather than some other entry point.
    EXPECT_EQ(GetProcAddress(shell32, "NoSuchFunction"), nullptr);
    FreeLibrary(shell32);
  }
}

// An unknown folder id fails on all three routes. After that, each step of the item-list chain is
// made to fail once in turn, and each time the chain as a whole must fail.
TEST_F(Shell, UnknownFoldersAndArmedFaultsFail) {
  LPITEMIDLIST list = nullptr;
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, 0x7F, &list)));
  // A failed location call leaves the out pointer null.
  EXPECT_EQ(list, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(FAILED(SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, path)));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x7F, FALSE));
  for (const char* function : {"SHGetMalloc", "SHGetSpecialFolderLocation",
                               "SHGetPathFromIDListW"}) {
    SCOPED_TRACE(function);
    FaultScope fault(function, 1);
    IMalloc* allocator = nullptr;
    // The && chain stops at the first failure, so later steps are skipped. list is set only if the
    // location call succeeded.
    bool got = SUCCEEDED(SHGetMalloc(&allocator)) &&
               SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_APPDATA, &list)) &&
               SHGetPathFromIDListW(list, path);
    EXPECT_FALSE(got);
    // allocator is non-null only when SHGetMalloc succeeded; only then are the list and allocator
    // handed back.
    if (allocator) {
      allocator->Free(list);
      allocator->Release();
    }
    // list is reset so the next function's round does not start from this round's result.
    list = nullptr;
  }
  {
    // The inner block ends this failure before the next one is armed for SHGetSpecialFolderPathW.
    FaultScope fault("SHGetFolderPathW", 1);
    EXPECT_TRUE(FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path)));
  }
  FaultScope fault("SHGetSpecialFolderPathW", 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));
}

// Without WINPLATFORM_VERSION the platform reports NT 10. Once the variable is set, the next
// GetVersionExW call reports that version, so the variable is read on each call.
TEST_F(Shell, VersionIsNtTenUnlessTheRootSaysOtherwise) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  setenv("WINPLATFORM_VERSION", "4.0", 1);
  // The larger EX structure is accepted through a cast to the base pointer, with its own size in
  // dwOSVersionInfoSize.
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 4u);
  EXPECT_EQ(ex.dwMinorVersion, 0u);
  // A size of 12 is smaller than either structure. The call is refused with
  // ERROR_INSUFFICIENT_BUFFER set as the last error.
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
