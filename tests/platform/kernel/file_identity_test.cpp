// GetFileInformationByHandle: the pair of volume and file index names the file itself, whatever
// path opened it; the size and the time of last write follow the file's bytes.
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/winbase.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The fixture opens paths under the test root and compares file identities.
class FileIdentity : public platform::testing::PlatformRootTest {
 protected:
  // When the open fails, a failure is recorded and zeroed info is returned, so the comparisons
  // that follow fail rather than read an invalid handle.
  BY_HANDLE_FILE_INFORMATION identify(const std::string& relative) {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = CreateFileW(wide(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << relative;
    if (h == INVALID_HANDLE_VALUE) return info;
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    return info;
  }
  // Identity is the volume serial plus both halves of the file index. Names, sizes and times play
  // no part.
  static bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
  }
};

TEST_F(FileIdentity, NamesTheFileWhateverPathOpenedIt) {
  std::ofstream(root_ + "/a.bin", std::ios::binary) << "twelve bytes";
  std::ofstream(root_ + "/b.bin", std::ios::binary) << "twelve bytes";
  // The hard link gives a.bin a second name, which is why its link count must be 2.
  ASSERT_EQ(::link((root_ + "/a.bin").c_str(), (root_ + "/hard.bin").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/a.bin").c_str(), (root_ + "/soft.bin").c_str()), 0);
  // b.bin holds the same twelve bytes as a.bin, so only identity, not content, can tell the two
  // apart.
  const BY_HANDLE_FILE_INFORMATION a = identify("a.bin"), b = identify("b.bin");
  EXPECT_TRUE(same_file(a, identify("hard.bin")));
  EXPECT_TRUE(same_file(a, identify("soft.bin")));
  EXPECT_FALSE(same_file(a, b));
  EXPECT_EQ(a.nFileSizeLow, 12u);
  EXPECT_EQ(a.nFileSizeHigh, 0u);
  EXPECT_EQ(a.nNumberOfLinks, 2u);
  EXPECT_EQ(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // A later write shows in the time of last write: 100-nanosecond units since 1601.
  namespace fs = std::filesystem;
  // Moving the time forward by 3 seconds must show as 3 × 10^7 ticks of 100 ns, which is 30000000.
  fs::last_write_time(root_ + "/a.bin", fs::last_write_time(root_ + "/a.bin") + std::chrono::seconds(3));
  const BY_HANDLE_FILE_INFORMATION later = identify("a.bin");
  const auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
  EXPECT_EQ(ticks(later.ftLastWriteTime) - ticks(a.ftLastWriteTime), 30000000u);

  // The invalid handle value must be refused, not treated as a file.
  BY_HANDLE_FILE_INFORMATION none{};
  EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &none));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
