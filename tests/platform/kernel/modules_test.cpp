// Module loading with DllMain notifications, exports, module names, and resources found through
// the module's resource table.
#include "platform/testing/faults.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/winuser.h>
#include <win/winver.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {
// Each reason the test module's DllMain passes on, in order. It is shared by all tests in the
// process, so SetUp clears it.
std::vector<DWORD> notifications;
// The recorder's answer to DLL_PROCESS_ATTACH. Setting it to FALSE makes the module refuse to
// attach.
BOOL attach_answer = TRUE;
}  // namespace

// Called by the test module's DllMain through the main program's exports.
extern "C" __attribute__((visibility("default"))) BOOL kernel_test_record_notification(
    DWORD reason) {
  notifications.push_back(reason);
  // Only the attach answer can be changed; every other reason is answered TRUE.
  return reason == DLL_PROCESS_ATTACH ? attach_answer : TRUE;
}

namespace {

using platform::testing::FaultScope;
using platform::testing::PlatformRootTest;

// Built once from the build's TEST_MODULE_PATH. Every test loads the module by this one name.
const std::u16string module_path = PlatformRootTest::to_utf16(TEST_MODULE_PATH);

class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    notifications.clear();
    attach_answer = TRUE;
  }
};

TEST_F(Modules, DllMainHearsTheFirstLoadAndTheLastRelease) {
  HMODULE first = LoadLibraryW(module_path.c_str());
  ASSERT_NE(first, nullptr);
  // Loading again gives the same handle and no second attach, so the module is counted rather than
  // loaded twice.
  HMODULE second = LoadLibraryW(module_path.c_str());
  EXPECT_EQ(first, second);
  EXPECT_EQ(notifications, std::vector<DWORD>{DLL_PROCESS_ATTACH});

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(first, "test_module_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // Only the module's own exports, not those of the modules it uses.
  EXPECT_EQ(GetProcAddress(first, "GetLastError"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

  // Releasing one of the two references sends no notification. Only the last release brings
  // DLL_PROCESS_DETACH, and a further release of the unloaded handle fails.
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(notifications.size(), 1u);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(notifications, (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(Modules, RefusedAttachUnloadsAndFails) {
  // The refused attach makes LoadLibraryW return null with ERROR_DLL_INIT_FAILED, and the module
  // still hears DLL_PROCESS_DETACH before it goes.
  attach_answer = FALSE;
  EXPECT_EQ(LoadLibraryW(module_path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(notifications, (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
}

TEST_F(Modules, MissingModulesAndArmedFaultsFail) {
  EXPECT_EQ(LoadLibraryW(u"/no/such/module.so"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  {
    // The armed load fails before DllMain runs, which the empty notification list confirms
    // afterwards.
    FaultScope fault("LoadLibraryW", 1);
    EXPECT_EQ(LoadLibraryW(module_path.c_str()), nullptr);
  }
  EXPECT_TRUE(notifications.empty());
  HMODULE module = LoadLibraryW(module_path.c_str());
  ASSERT_NE(module, nullptr);
  {
    FaultScope fault("GetProcAddress", 1);
    EXPECT_EQ(GetProcAddress(module, "test_module_answer"), nullptr);
  }
  FreeLibrary(module);
}

TEST_F(Modules, ModuleFileNamesAreCutToTheBuffer) {
  HMODULE module = LoadLibraryW(module_path.c_str());
  ASSERT_NE(module, nullptr);
  WCHAR name[1024];
  // The return is the length of the name without the terminator.
  EXPECT_EQ(GetModuleFileNameW(module, name, 1024), module_path.size());
  EXPECT_EQ(std::u16string(name), module_path);
  WCHAR small[6];
  // With room for 6 characters, the name is cut to its first 5 plus a terminator. The return is
  // the buffer size, 6, and the error is ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameW(module, small, 6), 6u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), module_path.substr(0, 5));

  HMODULE found = nullptr;
  auto answer = GetProcAddress(module, "test_module_answer");
  // With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, the name argument is an address, here one of the
  // module's exports, and the call finds the module that contains it.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(answer), &found));
  EXPECT_EQ(found, module);
  EXPECT_EQ(GetModuleHandleW(module_path.c_str()), module);
  FreeLibrary(module);
}

// A module loaded by a relative name keeps the absolute name of its file after the current
// folder changes, whether LoadLibraryW or the loader itself was given that name.
TEST_F(Modules, ModuleFileNamesStayAbsoluteWhenTheFolderChanges) {
  namespace fs = std::filesystem;
  // A fresh folder from mkdtemp. canonical resolves any links in the temporary path, so it can be
  // compared with the names reported later.
  std::string pattern = (fs::temp_directory_path() / "modules-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path place = fs::canonical(pattern);
  fs::create_directories(place / "mods");
  fs::copy_file(TEST_MODULE_PATH, place / "mods" / "by-loadlibrary.so");
  fs::copy_file(TEST_MODULE_PATH, place / "mods" / "by-loader.so");
  const fs::path before = fs::current_path();
  fs::current_path(place);
  // One copy is loaded through LoadLibraryW by a relative name with a backslash, the other
  // directly through dlopen by a relative name.
  HMODULE loaded = LoadLibraryW(u"mods\\by-loadlibrary.so");
  void* found = dlopen("mods/by-loader.so", RTLD_NOW | RTLD_LOCAL);
  // The current folder moves away before the names are read, so a name kept relative would point
  // elsewhere and fail the comparison.
  fs::current_path("/");
  struct Case {
    const char* name;
    HMODULE module;
  } cases[] = {{"by-loadlibrary.so", loaded}, {"by-loader.so", static_cast<HMODULE>(found)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.module, nullptr);
    WCHAR name[1024] = {};
    EXPECT_GT(GetModuleFileNameW(c.module, name, 1024), 0u);
    EXPECT_EQ(platform::kernel::utf16_to_utf8(name), (place / "mods" / c.name).string());
  }
  // The original folder is restored before the copies are unloaded and their folder removed.
  fs::current_path(before);
  if (loaded) FreeLibrary(loaded);
  if (found) dlclose(found);
  fs::remove_all(place);
}

// Each test gets the module loaded after the globals are reset, and TearDown frees it.
class Resources : public Modules {
 protected:
  void SetUp() override {
    Modules::SetUp();
    module_ = LoadLibraryW(module_path.c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  HMODULE module_ = nullptr;
};

TEST_F(Resources, BitmapsAreTheFileWithoutItsHeader) {
  std::ifstream in(TEST_DATA_DIR "/tiny-2x2.bmp", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(7), RT_BITMAP);
  ASSERT_NE(found, nullptr);
  // The resource holds the bitmap file minus its 14-byte BITMAPFILEHEADER, so size and bytes are
  // compared with the file from offset 14 onwards.
  ASSERT_EQ(SizeofResource(module_, found), file.size() - 14);
  const void* data = LockResource(LoadResource(module_, found));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), file.size() - 14), file.substr(14));
  // "#7" is the string form of the numeric id 7, found here under language 0x409.
  EXPECT_NE(FindResourceExW(module_, RT_BITMAP, u"#7", 0x409), nullptr);

  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(8), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(7), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The same id and type under language 0x40C is not found.
  EXPECT_EQ(FindResourceExW(module_, RT_BITMAP, MAKEINTRESOURCEW(7), 0x40C), nullptr);
  // The main program carries no table.
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(7), RT_BITMAP), nullptr);
  HRSRC manifest = FindResourceW(module_, MAKEINTRESOURCEW(2), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  EXPECT_GT(SizeofResource(module_, manifest), 60u);
}

TEST_F(Resources, StringsAreCutAndTerminated) {
  WCHAR buffer[64];
  // Returns the length without the terminator: 5 for "first".
  EXPECT_EQ(LoadStringW(module_, 1, buffer, 64), 5);
  EXPECT_EQ(std::u16string(buffer), u"first");
  EXPECT_EQ(LoadStringW(module_, 2, buffer, 64), 19);
  EXPECT_EQ(std::u16string(buffer), u"quote \" and \u00FCn\u00EFc\u00F6d\u00E9");
  // String ids are grouped in blocks of 16, so id 17 lies in the second block.
  EXPECT_EQ(LoadStringW(module_, 17, buffer, 64), 13);
  EXPECT_EQ(std::u16string(buffer), u"another block");
  // With room for 6 characters, the 19-character string is cut to 5 plus a terminator.
  EXPECT_EQ(LoadStringW(module_, 2, buffer, 6), 5);
  EXPECT_EQ(std::u16string(buffer), u"quote");
  EXPECT_EQ(LoadStringW(module_, 3, buffer, 64), 0);  // an empty slot of a present block
  EXPECT_EQ(buffer[0], 0);
  // Id 40 lies in a block the module does not have, which also gives 0.
  EXPECT_EQ(LoadStringW(module_, 40, buffer, 64), 0);
  const WCHAR* direct = nullptr;
  // A size of 0 makes the buffer receive a read-only pointer into the resource itself. That text
  // has no terminator, so it is read using the returned length.
  EXPECT_EQ(LoadStringW(module_, 1, reinterpret_cast<LPWSTR>(&direct), 0), 5);
  EXPECT_EQ(std::u16string(direct, 5), u"first");
}

TEST_F(Resources, VersionInformationIsReadFromTheModuleFile) {
  DWORD handle = 1;
  // The handle argument is set to 0 whatever it held before, here 1.
  DWORD size = GetFileVersionInfoSizeW(module_path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(module_path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, DWORD(VS_FFI_SIGNATURE));
  // Each version word holds two 16-bit halves, high then low: 2 and 5 here, then 0 and 7.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000007u);
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
  WCHAR* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\InternalName",
                             reinterpret_cast<LPVOID*>(&text), &length));
  EXPECT_EQ(std::u16string(text), u"TESTMOD.DLL");
  // The length is in characters and includes the terminator: 11 for TESTMOD.DLL, plus one.
  EXPECT_EQ(length, 12u);
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation",
                             reinterpret_cast<LPVOID*>(&translation), &length));
  // Four bytes, one WORD each for language and code page.
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x409);
  EXPECT_EQ(translation[1], 1200);
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Missing",
                              reinterpret_cast<LPVOID*>(&text), &length));
  // A missing file has no version information, so its size is 0.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"/no/such/module.so", &handle), 0u);
}

}  // namespace
