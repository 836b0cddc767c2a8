// The store's life on a real folder tree: additions, selections and the keep rule, accept,
// revert, snapshots, clearing, ID reuse, folder names and folder derivation.
#include "platform/testing/faults.h"
#include "platform/text/unicode.h"
#include "store/include/zorbel_listing.h"
#include "tests/store/store_fixture.h"

#include <algorithm>
#include <map>

#include <pwd.h>
#include <unistd.h>

namespace {

using platform::testing::FaultScope;
using zorbel::testing::StoreTest;
using Folders = std::set<std::string>;

class StoreLife : public StoreTest {
 protected:
  WORD add(const std::string& name, int seed = 0) {
    WORD id = 0;
    std::u16string source = make_source(name, seed);
    EXPECT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), 0);
    return id;
  }
};

TEST_F(StoreLife, AdditionsAndChoicesFollowTheKeepRule) {
  EXPECT_EQ(add("first.bmp", 1), 1);  // the first selection is also the committed one
  EXPECT_EQ(read(store_dir() + "/ID001/first.bmp"), bitmap_bytes(1));
  EXPECT_EQ(add("second.bmp", 2), 2);
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002"}));  // the committed ID is kept
  EXPECT_EQ(add("third.bmp", 3), 3);
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID003"}));  // the replaced addition goes
  EXPECT_EQ(current_name(), u"third.bmp");
  ASSERT_EQ(kivSetBmpID(manager_, 0x10001), 0);  // only the low 16 bits count
  EXPECT_EQ(id_folders(), (Folders{"ID001"}));
  EXPECT_EQ(current_name(), u"first.bmp");
  // Choosing the current ID again deletes nothing.
  ASSERT_EQ(kivSetBmpID(manager_, 1), 0);
  EXPECT_EQ(id_folders(), (Folders{"ID001"}));
}

TEST_F(StoreLife, AcceptKeepsTheCurrentAndRevertReturnsToTheCommitted) {
  add("one.bmp");
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_REVERT), 0);  // current equals committed: nothing
  EXPECT_EQ(id_folders(), (Folders{"ID001"}));
  add("two.bmp");
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_ACCEPT), 0);
  EXPECT_EQ(id_folders(), (Folders{"ID002"}));
  EXPECT_EQ(current_name(), u"two.bmp");
  EXPECT_EQ(add("three.bmp"), 1);  // ID 1 is free again and is reused
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002"}));
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_REVERT), 0);
  EXPECT_EQ(id_folders(), (Folders{"ID002"}));
  EXPECT_EQ(current_name(), u"two.bmp");
  EXPECT_EQ(kivDeleteBmp(manager_, 0x10000 | 7), 0);  // unknown kinds do nothing
  EXPECT_EQ(id_folders(), (Folders{"ID002"}));
}

TEST_F(StoreLife, SnapshotIsProtectedRestoredAndDropped) {
  WORD out = 99;
  EXPECT_EQ(kivStoreBmp(manager_), 0);  // before any selection: no snapshot
  EXPECT_EQ(kivRestoreBmp(manager_, &out), 0);
  EXPECT_EQ(out, 0);

  add("committed.bmp");  // 1, committed
  add("kept.bmp");  // 2
  ASSERT_EQ(kivStoreBmp(manager_), 0);  // snapshot 2
  add("later.bmp");  // 3; 2 survives as the snapshot
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002", "ID003"}));
  ASSERT_EQ(kivRestoreBmp(manager_, &out), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002"}));  // the replaced 3 went
  EXPECT_EQ(current_name(), u"kept.bmp");
  EXPECT_EQ(kivRestoreBmp(manager_, &out), 0);  // the snapshot was used up
  EXPECT_EQ(out, 0);

  ASSERT_EQ(kivStoreBmp(manager_), 0);  // snapshot 2
  add("other.bmp");  // 3
  ASSERT_EQ(kivStoreBmp(manager_), 0);  // snapshot 3 replaces 2, whose folder goes
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID003"}));
  add("fourth.bmp");  // 2 again
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_DROP_SNAPSHOT), 0);
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002"}));
  EXPECT_EQ(kivRestoreBmp(manager_, &out), 0);
  EXPECT_EQ(out, 0);
}

// A new snapshot does not delete the committed bitmap: a revert must still find it.
TEST_F(StoreLife, NewSnapshotKeepsTheCommittedBitmap) {
  add("committed.bmp");
  ASSERT_EQ(kivStoreBmp(manager_), 0);  // snapshot 1 = committed
  add("new.bmp");
  ASSERT_EQ(kivStoreBmp(manager_), 0);
  EXPECT_EQ(id_folders(), (Folders{"ID001", "ID002"}));
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_REVERT), 0);
  EXPECT_EQ(current_name(), u"committed.bmp");
}

TEST_F(StoreLife, ClearingRemovesTheTreeUpToTheBase) {
  add("a.bmp");
  add("b.bmp");
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_CLEAR_STORE), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/ProgramData/Vendor"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/ProgramData"));
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30027);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_EQ(add("c.bmp"), 1);
  // A parent that holds something else stays.
  std::filesystem::create_directories(root_ + "/ProgramData/Vendor/Other");
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_CLEAR_STORE), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/ProgramData/Vendor/Model"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/ProgramData/Vendor/Other"));
}

TEST_F(StoreLife, LowestFreeIdIsTakenAndLargeIdsKeepAllDigits) {
  add("1.bmp");
  for (int i = 2; i <= 999; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "ID%03d", i);
    std::filesystem::create_directory(store_dir() + "/" + name);
  }
  std::filesystem::remove(store_dir() + "/ID002");
  EXPECT_EQ(add("2.bmp"), 2);  // a gap is filled though ID003 exists
  EXPECT_EQ(add("big.bmp"), 1000);
  EXPECT_EQ(read(store_dir() + "/ID1000/big.bmp"), bitmap_bytes(0));
  EXPECT_EQ(current_name(), u"big.bmp");
}

TEST_F(StoreLife, FullStoreEndsWithTheStoreCode) {
  add("first.bmp");
  for (int i = 2; i <= 65535; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "ID%03d", i);
    std::filesystem::create_directory(store_dir() + "/" + name);
  }
  WORD id = 0;
  std::u16string source = make_source("more.bmp");
  EXPECT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), -19001);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(kivGetErrorMesID(), 12);
  EXPECT_EQ(current_name(), u"first.bmp");
}

TEST_F(StoreLife, NamesAndHeaderBlockOfTheCurrentBitmap) {
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);  // committed and current ID 0
  WCHAR name[16] = u"xxxx";
  BYTE block[44];
  std::memset(block, 0xCC, sizeof block);
  EXPECT_EQ(kivGetBmpInfo(manager_, name, 16, block), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(std::vector<BYTE>(block, block + 44), std::vector<BYTE>(44, 0));

  add("a-rather-long-name.bmp", 5);
  EXPECT_EQ(kivGetBmpInfo(manager_, name, 1, nullptr), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(kivGetBmpInfo(manager_, name, 7, block), 0);
  EXPECT_EQ(std::u16string(name), u"a-rath");
  std::string bytes = bitmap_bytes(5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 44), bytes.substr(14, 44));
}

TEST_F(StoreLife, SourceWithoutSeparatorIsStoredUnderItsWholeName) {
  make_source("plain.bmp");
  std::string old_dir = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/src");
  WORD id = 0;
  EXPECT_EQ(kivSetBmpFile(manager_, u"plain.bmp", &id), 0);
  std::filesystem::current_path(old_dir);
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(std::filesystem::exists(store_dir() + "/ID001/plain.bmp"));
}

TEST_F(StoreLife, FolderNamesAreCleanedAndCut) {
  std::u16string long_name(150, u'n');
  HKIVMAN manager = nullptr;
  ASSERT_EQ(kivInitKivMan(u"A:B\\C", long_name.c_str(), nullptr, &manager), 0);
  auto& store = static_cast<CKivMan*>(manager)->store();
  std::u16string expected = wide("ProgramData") + u"\\A B C\\" + std::u16string(99, u'n') + u"\\PrinterDriver\\Bmp";
  EXPECT_EQ(std::u16string(store.store_folder()), expected);
  EXPECT_EQ(std::u16string(store.base_folder()), wide("ProgramData"));
  kivExitKivMan(manager);
  ASSERT_EQ(kivInitKivMan(nullptr, u"", nullptr, &manager), 0);
  EXPECT_EQ(std::u16string(static_cast<CKivMan*>(manager)->store().store_folder()),
            wide("ProgramData") + u"\\\\PrinterDriver\\Bmp");
  kivExitKivMan(manager);
}

// Without any special folder the base is the temporary folder, which ends in a separator;
// clearing still stops there.
TEST_F(StoreLife, TemporaryFolderBaseWithTrailingSeparator) {
  FaultScope a("SHGetSpecialFolderLocation", 1, -1), b("SHGetFolderPathW", 1, -1), c("SHGetSpecialFolderPathW", 1, -1);
  HKIVMAN manager = nullptr;
  ASSERT_EQ(kivInitKivMan(u"V", u"M", nullptr, &manager), 0);
  auto& store = static_cast<CKivMan*>(manager)->store();
  EXPECT_EQ(std::u16string(store.base_folder()), wide("Temp") + u"/");
  EXPECT_EQ(std::u16string(store.store_folder()), wide("Temp") + u"/\\V\\M\\PrinterDriver\\Bmp");
  std::u16string source = make_source("t.bmp");
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager, source.c_str(), &id), 0);
  EXPECT_TRUE(std::filesystem::exists(root_ + "/Temp/V/M/PrinterDriver/Bmp/ID001/t.bmp"));
  ASSERT_EQ(kivDeleteBmp(manager, KIV_CLEAR_STORE), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Temp/V"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/Temp"));
  kivExitKivMan(manager);
}

TEST_F(StoreLife, OldNtSystemsBuildTheBaseFromStartMenuAndAppData) {
  std::string user = getpwuid(getuid())->pw_name;
  struct Case {
    const char* version;
    std::string base;
  } cases[] = {
      {"4.0", "ProgramData/Roaming"}, {"3.51", "ProgramData/Roaming"}, {"5.0", "Users/" + user + "/AppData/Roaming"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    setenv("WINPLATFORM_VERSION", c.version, 1);
    // Only the first lookup, of the common application data folder, fails in all three ways.
    FaultScope a("SHGetSpecialFolderLocation", 1), b("SHGetFolderPathW", 1), d("SHGetSpecialFolderPathW", 1);
    HKIVMAN manager = nullptr;
    ASSERT_EQ(kivInitKivMan(nullptr, nullptr, nullptr, &manager), 0);
    EXPECT_EQ(std::u16string(static_cast<CKivMan*>(manager)->store().base_folder()), wide(c.base));
    kivExitKivMan(manager);
  }
}

// The store's folders let every local user replace and delete what another user added.
TEST_F(StoreLife, StoreFoldersAreSharedWithEveryLocalUser) {
  mode_t old_mask = umask(022);
  add("shared.bmp");
  umask(old_mask);
  for (std::string path : {store_dir(), store_dir() + "/ID001"}) {
    auto perms = std::filesystem::status(path).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::all) << path;
  }
  auto file = std::filesystem::status(store_dir() + "/ID001/shared.bmp").permissions();
  EXPECT_NE(file & std::filesystem::perms::others_write, std::filesystem::perms::none);
}

// Our own listing exports: every ID folder with its first file and the current mark, and the
// selection state, as the command shows them.
TEST_F(StoreLife, ListingShowsEveryIdFolderWithItsFileAndTheSelection) {
  using Listing = std::map<LONG, std::pair<std::u16string, BOOL>>;
  auto listing = [this] {
    Listing found;
    auto visit = [](LONG id, LPCWSTR name, BOOL current, LPVOID context) {
      static_cast<Listing*>(context)->emplace(id, std::make_pair(std::u16string(name), current));
    };
    EXPECT_TRUE(zorbelListStore(manager_, visit, &found));
    return found;
  };
  BOOL made = TRUE;
  WORD current = 9;
  ASSERT_TRUE(zorbelGetSelection(manager_, &made, &current));
  EXPECT_EQ(made, FALSE);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(listing(), Listing{});  // no store folder yet

  add("first.bmp", 1);
  add("second.bmp", 2);
  std::filesystem::create_directories(store_dir() + "/ID012");  // an ID folder without a file
  EXPECT_EQ(listing(), (Listing{{1, {u"first.bmp", FALSE}}, {2, {u"second.bmp", TRUE}}, {12, {u"", FALSE}}}));
  ASSERT_TRUE(zorbelGetSelection(manager_, &made, &current));
  EXPECT_EQ(made, TRUE);
  EXPECT_EQ(current, 2);

  EXPECT_FALSE(zorbelListStore(
      nullptr, [](LONG, LPCWSTR, BOOL, LPVOID) {}, nullptr));
  EXPECT_FALSE(zorbelListStore(manager_, nullptr, nullptr));
  EXPECT_FALSE(zorbelGetSelection(manager_, nullptr, &current));
}

// The current bitmap's whole path for a driver, with kivGetBmpInfo's codes; a buffer too short
// for the path gives no path rather than a cut one.
TEST_F(StoreLife, BitmapPathIsTheCurrentFileWholeOrNothing) {
  WCHAR path[600] = u"x";
  EXPECT_EQ(zorbelGetBmpPath(manager_, path, 600), -30027);  // no selection yet
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  add("first.bmp", 1);
  ASSERT_EQ(zorbelGetBmpPath(manager_, path, 600), 0);
  const std::string expected = store_dir() + "/ID001/first.bmp";
  std::string got = platform::text::utf16_to_utf8(path);
  std::replace(got.begin(), got.end(), '\\', '/');
  EXPECT_EQ(got, expected);
  const DWORD whole = DWORD(std::char_traits<char16_t>::length(path)) + 1;
  EXPECT_EQ(zorbelGetBmpPath(manager_, path, whole - 1), -30026);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(zorbelGetBmpPath(manager_, path, whole), 0);
  EXPECT_EQ(zorbelGetBmpPath(nullptr, path, whole), -23003);
  EXPECT_EQ(zorbelGetBmpPath(manager_, nullptr, whole), -30025);
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);  // the built-in picture: no file
  EXPECT_EQ(zorbelGetBmpPath(manager_, path, whole), 0);
  EXPECT_EQ(path[0], 0);
}

}  // namespace
