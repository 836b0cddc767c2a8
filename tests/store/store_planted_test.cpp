// The store's folders are shared by every user of the machine, so anything in them may have
// been planted by someone else: links to other users' folders and files, snapshots that went
// stale while another manager reused their ID, folders an administrator prepared, and a base
// folder that does not fit the path limit. None of it may cost a file outside the store.
#include "platform/testing/faults.h"
#include "tests/store/store_fixture.h"

#include <win/winbase.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::testing::FaultScope;
using zorbel::testing::StoreTest;

class StorePlanted : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Another user's files, outside the base folder.
    fs::create_directories(victim() + "/sub");
    std::ofstream(victim() + "/open.bmp") << "open";
    std::ofstream(victim() + "/locked.bmp") << "locked";
    std::ofstream(victim() + "/sub/inner.bmp") << "inner";
    chmod((victim() + "/open.bmp").c_str(), 0644);
    chmod((victim() + "/locked.bmp").c_str(), 0444);
  }

  std::string victim() const { return root_ + "/victim"; }
  std::string store_of(const std::string& model) const {
    return root_ + "/ProgramData/Vendor/" + model + "/PrinterDriver/Bmp";
  }

  // Every entry below `folder`, links unfollowed, with its mode, bytes or link target.
  static std::map<std::string, std::string> entries(const std::string& folder) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      struct stat st;
      if (lstat(it->path().c_str(), &st) != 0) continue;
      std::string what = std::to_string(st.st_mode) + ":";
      if (S_ISLNK(st.st_mode)) {
        what += fs::read_symlink(it->path()).string();
      } else if (S_ISREG(st.st_mode)) {
        std::ifstream in(it->path(), std::ios::binary);
        what.append(std::istreambuf_iterator<char>(in), {});
      }
      found[it->path().string()] = what;
    }
    return found;
  }

  WORD add(HKIVMAN manager, const std::string& name, int seed = 0) {
    WORD id = 0;
    std::u16string source = make_source(name, seed);
    EXPECT_EQ(kivSetBmpFile(manager, source.c_str(), &id), 0);
    return id;
  }
};

// A link where an ID folder or a bitmap should be is removed as a link: whatever it points at
// keeps its files and their modes, whichever operation deletes it.
TEST_F(StorePlanted, LinksInTheStoreAreRemovedNotFollowed) {
  auto link = [](const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& store)> plant;
    std::function<void(HKIVMAN)> act;
  } cases[] = {
      {"revert of a linked ID folder",
       [&](const std::string& store) { link(victim(), store + "/ID002"); },
       [](HKIVMAN m) {
         kivSetBmpID(m, 2);
         kivDeleteBmp(m, KIV_REVERT);
       }},
      {"keep rule on a linked ID folder",
       [&](const std::string& store) { link(victim(), store + "/ID002"); },
       [](HKIVMAN m) {
         kivSetBmpID(m, 2);
         kivSetBmpID(m, 1);
       }},
      {"revert of an ID link to a file",
       [&](const std::string& store) { link(victim() + "/locked.bmp", store + "/ID002"); },
       [](HKIVMAN m) {
         kivSetBmpID(m, 2);
         kivDeleteBmp(m, KIV_REVERT);
       }},
      {"accept of a committed ID replaced by a link",
       [&](const std::string& store) {
         fs::remove_all(store + "/ID001");
         link(victim(), store + "/ID001");
       },
       [](HKIVMAN m) {
         kivSetBmpID(m, 2);
         kivDeleteBmp(m, KIV_ACCEPT);
       }},
      {"clear over links everywhere",
       [&](const std::string& store) {
         link(victim(), store + "/ID002");
         link(victim() + "/locked.bmp", store + "/ID003");
         link(victim() + "/locked.bmp", store + "/ID001/a-locked.bmp");
         link(victim() + "/open.bmp", store + "/ID001/z-open.bmp");
         link(victim(), store + "/ID001/folder");
         fs::create_directories(store + "/ID004/deeper");
         link(victim() + "/sub", store + "/ID004/deeper/sub");
         link(victim() + "/locked.bmp", store + "/ID004/locked.bmp");
         link(root_ + "/nowhere", store + "/ID004/dangling.bmp");
         link(victim(), store + "/ID005");
       },
       [](HKIVMAN m) { kivDeleteBmp(m, KIV_CLEAR_STORE); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HKIVMAN manager = nullptr;
    ASSERT_EQ(kivInitKivMan(u"Vendor", u"Model", nullptr, &manager), 0);
    ASSERT_EQ(add(manager, "first.bmp", 1), 1);
    c.plant(store_dir());
    auto before = entries(victim());
    c.act(manager);
    EXPECT_EQ(entries(victim()), before);
    for (const auto& [path, what] : entries(root_ + "/ProgramData"))
      EXPECT_EQ(what.find(victim()), std::string::npos) << "link left at " << path;
    kivDeleteBmp(manager, KIV_CLEAR_STORE);
    kivExitKivMan(manager);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/ProgramData/Vendor")));
  }
  EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
}

// A link further up, between the base folder and the ID folders, leads out of the store: the
// store neither deletes nor adds through it.
TEST_F(StorePlanted, StoreBehindALinkIsLeftAlone) {
  std::string elsewhere = victim() + "/PrinterDriver/Bmp";
  fs::create_directories(elsewhere + "/ID001");
  fs::create_directories(elsewhere + "/ID002");
  std::ofstream(elsewhere + "/ID001/kept.bmp") << "kept";
  std::ofstream(elsewhere + "/ID002/also.bmp") << "also";
  fs::create_directories(root_ + "/ProgramData/Vendor");
  fs::create_directory_symlink(victim(), root_ + "/ProgramData/Vendor/Model");
  auto before = entries(victim());

  ASSERT_EQ(kivSetBmpID(manager_, 1), 0);
  ASSERT_EQ(kivSetBmpID(manager_, 2), 0);
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_REVERT), 0);
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_CLEAR_STORE), 0);
  WORD id = 77;
  std::u16string source = make_source("new.bmp");
  EXPECT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), -19001);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(kivGetErrorMesID(), 12);
  EXPECT_EQ(entries(victim()), before);
}

// Revert, accept and clear delete a snapshot's folder; the snapshot goes with it, so that when
// another manager takes the freed ID, nothing this manager does later deletes that bitmap.
TEST_F(StorePlanted, StaleSnapshotNeverDeletesAnotherManagersBitmap) {
  struct Staling {
    const char* name;
    std::function<void(HKIVMAN)> run;  // leaves a snapshot whose folder is gone
    WORD freed;
  } stalings[] = {
      {"revert",
       [this](HKIVMAN a) {
         add(a, "committed.bmp");
         add(a, "snapshot.bmp");
         kivStoreBmp(a);
         kivDeleteBmp(a, KIV_REVERT);
       },
       2},
      {"accept",
       [this](HKIVMAN a) {
         add(a, "committed.bmp");
         kivStoreBmp(a);
         add(a, "accepted.bmp");
         kivDeleteBmp(a, KIV_ACCEPT);
       },
       1},
      {"clear",
       [this](HKIVMAN a) {
         add(a, "committed.bmp");
         kivStoreBmp(a);
         kivDeleteBmp(a, KIV_CLEAR_STORE);
       },
       1},
  };
  struct Later {
    const char* name;
    std::function<void(HKIVMAN)> run;
  } laters[] = {
      {"drop snapshot", [](HKIVMAN a) { kivDeleteBmp(a, KIV_DROP_SNAPSHOT); }},
      {"next snapshot",
       [this](HKIVMAN a) {
         add(a, "later.bmp");
         kivStoreBmp(a);
       }},
      {"restore",
       [](HKIVMAN a) {
         WORD out = 99;
         kivRestoreBmp(a, &out);
         EXPECT_EQ(out, 0);  // nothing left to restore
         kivDeleteBmp(a, KIV_REVERT);
       }},
  };
  for (const auto& staling : stalings) {
    for (const auto& later : laters) {
      std::string model = std::string(staling.name) + " " + later.name;
      SCOPED_TRACE(model);
      std::u16string wide_model = to_utf16(model);
      HKIVMAN a = nullptr, b = nullptr;
      ASSERT_EQ(kivInitKivMan(u"Vendor", wide_model.c_str(), nullptr, &a), 0);
      ASSERT_EQ(kivInitKivMan(u"Vendor", wide_model.c_str(), nullptr, &b), 0);
      staling.run(a);
      ASSERT_EQ(add(b, "other-user.bmp", 9), staling.freed);
      later.run(a);
      char folder[8];
      std::snprintf(folder, sizeof folder, "ID%03d", staling.freed);
      EXPECT_EQ(read(store_of(model) + "/" + folder + "/other-user.bmp"), bitmap_bytes(9));
      kivExitKivMan(a);
      kivExitKivMan(b);
    }
  }
}

// A failed addition takes away the folders it made and no others, however empty they are.
TEST_F(StorePlanted, FailedAdditionRemovesOnlyTheFoldersItMade) {
  std::u16string source = make_source("good.bmp");
  struct Case {
    const char* name;
    std::string prepared;
    mode_t mode;
  } cases[] = {
      {"store folder made read-only by an administrator", store_dir(), 0555},
      {"store folder prepared", store_dir(), 0755},
      {"vendor folder prepared", root_ + "/ProgramData/Vendor", 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.prepared);
    chmod(c.prepared.c_str(), c.mode);
    auto before = entries(root_ + "/ProgramData");
    WORD id = 77;
    {
      FaultScope copy("CopyFileW", 1);
      EXPECT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), -19001);
    }
    EXPECT_EQ(kivGetErrorMesID(), 12);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(entries(root_ + "/ProgramData"), before);
    chmod(c.prepared.c_str(), 0755);
    fs::remove_all(root_ + "/ProgramData/Vendor");
  }
}

// With no base folder within the path limit the store has no place: additions are refused
// with the store's code and message, and nothing is written, least of all below the file
// system's root, where the store's folder names would otherwise land.
TEST_F(StorePlanted, NoBaseFolderRefusesAdditionsAndWritesNothing) {
  std::string unique = "zorbel-no-base-" + std::to_string(getpid());
  std::string long_root = root_ + "/" + std::string(120, 'r') + "/" + std::string(120, 's');
  fs::create_directories(long_root);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"root too deep for any folder", [&] { setenv("WINPLATFORM_ROOT", long_root.c_str(), 1); }},
      {"no special and no temporary folder", [] {}},
  };
  std::u16string source = make_source("good.bmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    HKIVMAN manager = nullptr;
    {
      bool no_shell = std::string(c.name).starts_with("no special");
      std::optional<FaultScope> a, b, d, t;
      if (no_shell) {
        a.emplace("SHGetSpecialFolderLocation", 1, -1);
        b.emplace("SHGetFolderPathW", 1, -1);
        d.emplace("SHGetSpecialFolderPathW", 1, -1);
        t.emplace("GetTempPathW", 1, -1);
      }
      std::u16string name = to_utf16(unique);
      ASSERT_EQ(kivInitKivMan(name.c_str(), u"Model", nullptr, &manager), 0);
    }
    auto before = entries(root_);
    WORD id = 77;
    EXPECT_EQ(kivSetBmpFile(manager, source.c_str(), &id), -19001);
    EXPECT_EQ(kivGetErrorMesID(), 12);
    EXPECT_EQ(id, 77);
    kivSetBmpID(manager, 1);
    kivSetBmpID(manager, 2);
    kivDeleteBmp(manager, KIV_REVERT);
    kivDeleteBmp(manager, KIV_CLEAR_STORE);
    kivExitKivMan(manager);
    setenv("WINPLATFORM_ROOT", root_.c_str(), 1);
    EXPECT_EQ(entries(root_), before);
    bool written = fs::exists("/" + unique);
    EXPECT_FALSE(written);
    if (written) fs::remove_all("/" + unique);  // do not leave the stray store behind
  }
}

// A read-only bitmap keeps its mark in the store, and the store clears the mark to delete it.
TEST_F(StorePlanted, ReadOnlyBitmapsKeepTheMarkAndAreStillDeleted) {
  std::u16string locked = make_source("locked.bmp", 4);
  chmod((root_ + "/src/locked.bmp").c_str(), 0444);
  add(manager_, "committed.bmp");
  WORD id = 0;
  ASSERT_EQ(kivSetBmpFile(manager_, locked.c_str(), &id), 0);
  std::u16string stored = to_utf16(store_dir() + "/ID002/locked.bmp");
  EXPECT_NE(GetFileAttributesW(stored.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(read(store_dir() + "/ID002/locked.bmp"), bitmap_bytes(4));
  add(manager_, "next.bmp");  // the keep rule deletes the read-only addition
  EXPECT_EQ(id_folders(), (std::set<std::string>{"ID001", "ID003"}));
  EXPECT_EQ(current_name(), u"next.bmp");

  ASSERT_EQ(kivSetBmpFile(manager_, locked.c_str(), &id), 0);
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_ACCEPT), 0);  // the read-only one is committed
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_CLEAR_STORE), 0);
  EXPECT_FALSE(fs::exists(root_ + "/ProgramData/Vendor"));
}

// A link in the store that leads to another user's bitmap, named as the current bitmap or
// standing for the current ID's folder: nothing reads through it. The header block, the export
// and the preview refuse it with their codes, and the preview shows the built-in picture.
TEST_F(StorePlanted, LinksToOtherFilesAreNeverRead) {
  std::ofstream(victim() + "/secret.bmp") << bitmap_bytes(7);
  std::ofstream(victim() + "/sub/secret.bmp") << bitmap_bytes(7);
  const std::string exchange = root_ + "/out.kiv";
  struct Case {
    const char* name;
    std::function<void(const std::string& id_folder)> plant;
    LONG info_code, export_code, preview_code;
  } cases[] = {
      {"link named as the bitmap",
       [&](const std::string& id) {
         fs::remove(id + "/first.bmp");
         fs::create_symlink(victim() + "/secret.bmp", id + "/first.bmp");
       },
       -11004, -11008, -11003},
      {"link as the ID folder",
       [&](const std::string& id) {
         fs::remove_all(id);
         fs::create_directory_symlink(victim() + "/sub", id);
       },
       -30026, -30026, -30026},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKIVMAN manager = nullptr;
    ASSERT_EQ(kivInitKivMan(u"Vendor", u"Model", nullptr, &manager), 0);
    ASSERT_EQ(add(manager, "first.bmp", 1), 1);
    c.plant(store_dir() + "/ID001");
    auto before = entries(victim());

    BYTE block[44];
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(kivGetBmpInfo(manager, nullptr, 0, block), c.info_code);
    EXPECT_EQ(kivGetErrorMesID(), 11);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(kivExportKivFile(manager, to_utf16(exchange).c_str(), 0, nullptr), c.export_code);
    EXPECT_EQ(kivGetErrorMesID(), 11);
    EXPECT_FALSE(fs::exists(exchange));
    EXPECT_EQ(kivInitPreview(manager, 150, 150, 1), c.preview_code);
    BITMAPINFOHEADER header{};
    DWORD count = 0;
    EXPECT_EQ(kivGetPreviewData(manager, &header, nullptr, &count), 0);
    EXPECT_EQ(header.biWidth, 150);  // the built-in picture, 150 x 127
    EXPECT_EQ(header.biHeight, 127);
    kivExitPreview(manager);
    EXPECT_EQ(entries(victim()), before);

    kivDeleteBmp(manager, KIV_CLEAR_STORE);
    kivExitKivMan(manager);
    kivGetErrorMesID();
  }
}

// A pipe planted as the current bitmap, whose other end someone holds open so that a read
// would wait for ever: every call that reads the bitmap answers at once, as for a file that
// cannot be opened. Should a call still read the pipe, the watchdog lets it go by closing the
// other end and the case fails.
TEST_F(StorePlanted, PipeAsTheCurrentBitmapIsNeverWaitedOn) {
  ASSERT_EQ(add(manager_, "first.bmp"), 1);
  const std::string pipe = store_dir() + "/ID001/first.bmp";
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  const std::string exchange = root_ + "/out.kiv";
  struct Case {
    const char* name;
    std::function<LONG()> call;
    LONG code;
  } cases[] = {
      {"header block", [&] { BYTE block[44]; return kivGetBmpInfo(manager_, nullptr, 0, block); }, -11004},
      {"export", [&] { return kivExportKivFile(manager_, to_utf16(exchange).c_str(), 0, nullptr); }, -11008},
      {"preview", [&] { return kivInitPreview(manager_, 100, 100, 1); }, -11003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int other_end = open(pipe.c_str(), O_RDWR | O_CLOEXEC);  // a writer that never writes
    ASSERT_GE(other_end, 0);
    std::future<LONG> result = std::async(std::launch::async, c.call);
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      ADD_FAILURE() << "the call waits on the pipe";
    close(other_end);
    EXPECT_EQ(result.get(), c.code);
    EXPECT_EQ(kivGetErrorMesID(), 11);
  }
  EXPECT_FALSE(fs::exists(exchange));
  kivExitPreview(manager_);
}

}  // namespace
