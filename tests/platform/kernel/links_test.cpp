// Symbolic links: seen as links by the find-file calls and the attributes, removed as links by
// the deletion calls, and never a way to change what they point at.
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/winbase.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Links : public platform::testing::PlatformRootTest {
 protected:
  // Below the root: "target/" with a writable and a read-only file and a subfolder, and
  // "dir/" holding links to each of them and one that points nowhere.
  void SetUp() override {
    PlatformRootTest::SetUp();
    fs::create_directories(root_ + "/target/sub");
    fs::create_directories(root_ + "/dir");
    std::ofstream(root_ + "/target/open.txt") << "open";
    std::ofstream(root_ + "/target/locked.txt") << "locked";
    std::ofstream(root_ + "/target/sub/inner.txt") << "inner";
    chmod((root_ + "/target/open.txt").c_str(), 0644);
    chmod((root_ + "/target/locked.txt").c_str(), 0444);
    fs::create_directory_symlink(root_ + "/target", root_ + "/dir/to_folder");
    fs::create_symlink(root_ + "/target/open.txt", root_ + "/dir/to_open");
    ASSERT_EQ(symlink((root_ + "/target/locked.txt").c_str(), (root_ + "/dir/to_locked").c_str()),
              0);
    fs::create_symlink(root_ + "/nowhere", root_ + "/dir/dangling");
  }

  // Every entry below "target" with its mode and bytes.
  std::map<std::string, std::string> target_tree() const {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/target")) {
      struct stat st;
      EXPECT_EQ(lstat(e.path().c_str(), &st), 0);
      std::string bytes;
      if (S_ISREG(st.st_mode)) {
        std::ifstream in(e.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      entries[e.path().string()] = std::to_string(st.st_mode) + ":" + bytes;
    }
    return entries;
  }
};

TEST_F(Links, FindFileAndAttributesDescribeTheLinkItself) {
  std::map<std::u16string, DWORD> seen;
  WIN32_FIND_DATAW data;
  std::u16string pattern = wide("dir") + u"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do seen[data.cFileName] = data.dwFileAttributes;
  while (FindNextFileW(find, &data));
  FindClose(find);
  for (const char* link : {"to_folder", "to_open", "to_locked", "dangling"}) {
    SCOPED_TRACE(link);
    std::u16string name = to_utf16(link), path = wide("dir") + u"\\" + name;
    ASSERT_TRUE(seen.count(name));  // a link that points nowhere is listed all the same
    EXPECT_EQ(seen[name], DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    find = FindFirstFileW(path.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(data.nFileSizeLow, 0u);
    FindClose(find);
  }
}

// Neither setting nor clearing the read-only attribute of a link reaches the file behind it.
TEST_F(Links, AttributesAreNeverChangedThroughALink) {
  auto before = target_tree();
  for (const char* link : {"to_open", "to_locked", "to_folder"}) {
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_NORMAL)}) {
      SCOPED_TRACE(std::string(link) + " " + std::to_string(attributes));
      std::u16string path = wide("dir") + u"\\" + to_utf16(link);
      BOOL done = SetFileAttributesW(path.c_str(), attributes);
      // A link has no read-only mark of its own: setting one is refused, clearing it is
      // already done.
      EXPECT_EQ(done, attributes == FILE_ATTRIBUTE_NORMAL);
      if (!done) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
      }
    }
  }
  EXPECT_EQ(target_tree(), before);
}

// DeleteFileW and RemoveDirectoryW remove the link, whatever it points at.
TEST_F(Links, DeletionRemovesTheLinkAndNothingBehindIt) {
  auto before = target_tree();
  struct Case {
    const char* link;
    BOOL (*remove)(LPCWSTR);
  } cases[] = {
      {"to_folder", RemoveDirectoryW},
      {"to_locked", DeleteFileW},
      {"to_open", RemoveDirectoryW},
      {"dangling", DeleteFileW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::u16string path = wide("dir") + u"\\" + to_utf16(c.link);
    EXPECT_TRUE(c.remove(path.c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/dir/" + c.link)));
  }
  // A link to a folder given to DeleteFileW goes as well.
  fs::create_directory_symlink(root_ + "/target", root_ + "/dir/again");
  std::u16string again = wide("dir/again");
  EXPECT_TRUE(DeleteFileW(again.c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/dir/again")));
  EXPECT_EQ(target_tree(), before);
  EXPECT_TRUE(fs::is_empty(root_ + "/dir"));
}

}  // namespace
