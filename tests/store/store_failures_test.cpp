// Bad input and failing platform calls: the promised codes and message numbers, and nothing
// changed on disk.
#include "platform/testing/faults.h"
#include "tests/store/store_fixture.h"

#include <functional>
#include <optional>

namespace {

using platform::testing::FaultScope;
using zorbel::testing::StoreTest;

// Adds nothing to the store fixture; each test uses its manager over a fresh platform root and its
// disk helpers.
class StoreFailures : public StoreTest {};

// Each refused addition must return its code and message number, leave the caller's ID unwritten
// and change nothing below the root, where tree() compares every path and every file's contents.
TEST_F(StoreFailures, RefusedAdditionsLeaveTheDiskAsItWas) {
  std::u16string good = make_source("good.bmp");
  std::u16string missing = wide("src") + u"\\missing.bmp";
  struct Case {
    const char* name;
    // Wrapping the whole call lets a case set up its faults inside the lambda, so they last for
    // that one addition only.
    std::function<LONG(WORD*)> add;
    LONG code;
    LONG message;
  } cases[] = {
      {"null path", [&](WORD* id) { return kivSetBmpFile(manager_, nullptr, id); }, -32, 0},
      {"empty path", [&](WORD* id) { return kivSetBmpFile(manager_, u"", id); }, -32, 0},
      {"missing source",
       [&](WORD* id) { return kivSetBmpFile(manager_, missing.c_str(), id); }, -19001, 12},
      {"copy fails",
       [&](WORD* id) {
         FaultScope fault("CopyFileW", 1);
         return kivSetBmpFile(manager_, good.c_str(), id);
       },
       -19001, 12},
      {"ID folder cannot be shared",
       [&](WORD* id) {
         // Sharing fails on every call and the first copy fails as well, for as long as this
         // addition runs.
         FaultScope fault("SetNamedSecurityInfoW", 1, -1);
         FaultScope copy("CopyFileW", 1);
         return kivSetBmpFile(manager_, good.c_str(), id);
       },
       -19001, 12},
      {"folder cannot be made",
       [&](WORD* id) {
         FaultScope fault("CreateDirectoryW", 1, -1);
         return kivSetBmpFile(manager_, good.c_str(), id);
       },
       -19001, 12},
  };
  // Once on an empty disk, once with a store that already holds a bitmap.
  for (bool with_store : {false, true}) {
    // The second pass adds one bitmap first, so the same refusals are checked with a store folder
    // and an ID folder already on disk.
    if (with_store) {
      WORD id = 0;
      ASSERT_EQ(kivSetBmpFile(manager_, good.c_str(), &id), 0);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(with_store ? "store in use" : "empty disk");
      auto before = tree();
      // 77 is a marker: a refused addition must leave the out parameter as it was.
      WORD id = 77;
      EXPECT_EQ(c.add(&id), c.code);
      EXPECT_EQ(id, 77);
      EXPECT_EQ(kivGetErrorMesID(), c.message);
      EXPECT_EQ(tree(), before);
    }
  }
}

// The store copies any file unchecked, so each case stores its contents first; reading the header
// block must then fail with the case's code, still fill the name, leave the 44-byte block
// untouched and leave message 11 pending.
TEST_F(StoreFailures, HeaderBlockFailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    std::string contents;
    const char* fault;
    LONG code;
  } cases[] = {
      {"not a bitmap", "GIF89a and more bytes than a header needs, surely enough here", nullptr,
       -30028},
      {"shorter than the file header", "BM1234", nullptr, -12006},
      {"shorter than the block", bitmap_bytes(0).substr(0, 40), nullptr, -12007},
      {"cannot be opened", bitmap_bytes(0), "CreateFileW", -11004},
      {"cannot be read", bitmap_bytes(0), "ReadFile", -12006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HKIVMAN manager = nullptr;
    // A fresh manager for each case is cleared and closed at the end, so every case starts from an
    // empty store.
    ASSERT_EQ(kivInitKivMan(u"Vendor", u"Model", nullptr, &manager), 0);
    std::u16string source = make_source("file.bmp");
    std::ofstream(root_ + "/src/file.bmp", std::ios::binary) << c.contents;
    WORD id = 0;
    ASSERT_EQ(kivSetBmpFile(manager, source.c_str(), &id), 0);  // the store copies any file
    // Filled with 0xCC so that any write into the block on failure shows.
    BYTE block[44];
    std::memset(block, 0xCC, sizeof block);
    WCHAR name[32];
    {
      // The fault lasts only for the info call, not for the store's copy above.
      std::optional<FaultScope> fault;
      if (c.fault) fault.emplace(c.fault, 1);
      EXPECT_EQ(kivGetBmpInfo(manager, name, 32, block), c.code);
    }
    EXPECT_EQ(std::u16string(name), u"file.bmp");
    EXPECT_EQ(std::vector<BYTE>(block, block + 44), std::vector<BYTE>(44, 0xCC));
    EXPECT_EQ(kivGetErrorMesID(), 11);
    kivDeleteBmp(manager, KIV_CLEAR_STORE);
    kivExitKivMan(manager);
  }
}

TEST_F(StoreFailures, MissingFilesAndBuffersGiveTheirCodes) {
  // With nothing selected the info call gives -30027; with a selection whose file is gone it gives
  // -30026.
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30027);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  std::u16string source = make_source("gone.bmp");
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), 0);
  std::filesystem::remove(store_dir() + "/ID001/gone.bmp");
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30026);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  // ID 5 has no folder, yet selecting it succeeds, and reading it then fails as for a deleted
  // file.
  ASSERT_EQ(kivSetBmpID(manager_, 5), 0);  // an ID is not tested against the disk
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30026);
  EXPECT_EQ(kivGetErrorMesID(), 11);
}

}  // namespace
