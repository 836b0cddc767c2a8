// Exchange files: the header byte by byte, round trips between managers, refusals that leave
// the store and the selection as they were, and the chunked copy of the bitmap.
#include "tests/store/store_fixture.h"

#include "platform/testing/faults.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::testing::FaultScope;

void put16(std::string& b, uint32_t v) { b += char(v), b += char(v >> 8); }
void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}
void set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}
std::string utf16(const std::string& ascii) {
  std::string b;
  for (char c : ascii) put16(b, uint8_t(c));
  return b;
}

// The whole file as the format lays it out, written by hand.
std::string expected_file(const std::string& name, const std::string& data, const std::string& bitmap) {
  const uint32_t name_bytes = name.empty() ? 0 : uint32_t(2 * (name.size() + 1));
  std::string b = utf16("KIVF");
  put16(b, 0), put16(b, 0);
  put32(b, 52);
  b += utf16("AB   ");
  put16(b, 0);
  put32(b, uint32_t(data.size())), put32(b, data.empty() ? 0 : 52 + name_bytes);
  put32(b, name_bytes), put32(b, name.empty() ? 0 : 52);
  put32(b, uint32_t(bitmap.size())), put32(b, bitmap.empty() ? 0 : 52 + name_bytes + uint32_t(data.size()));
  EXPECT_EQ(b.size(), 52u);
  if (!name.empty()) b += utf16(name) + std::string(2, '\0');
  return b + data + bitmap;
}

class ExchangeFile : public zorbel::testing::StoreTest {
 protected:
  std::u16string exchange_path(const std::string& name = "job.kiv") const { return wide("src/" + name); }
  std::string exchange_bytes(const std::string& name = "job.kiv") const { return read(root_ + "/src/" + name); }
  void write_exchange(const std::string& bytes, const std::string& name = "job.kiv") const {
    std::ofstream(root_ + "/src/" + name, std::ios::binary) << bytes;
  }

  // Adds a bitmap file of these bytes under the name and selects it.
  WORD add(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/src/" + name, std::ios::binary) << bytes;
    WORD id = 0;
    EXPECT_EQ(kivSetBmpFile(manager_, (wide("src") + u"\\" + to_utf16(name)).c_str(), &id), 0);
    return id;
  }
};

TEST_F(ExchangeFile, ExportLaysOutHeaderAndBlocks) {
  const std::string bitmap = bitmap_bytes(3), data = "settings\x01\x02";
  struct Case {
    const char* label;
    bool with_bitmap, with_data;
  } cases[] = {{"nothing", false, false}, {"bitmap", true, false}, {"data", false, true}, {"both", true, true}};
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.with_bitmap) add("pic.bmp", bitmap);
    else kivSetBmpID(manager_, 0);
    const std::string d = c.with_data ? data : "";
    ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), DWORD(d.size()),
                               reinterpret_cast<const BYTE*>(d.data())), 0);
    EXPECT_EQ(exchange_bytes(), expected_file(c.with_bitmap ? "pic.bmp" : "", d, c.with_bitmap ? bitmap : ""));
  }
  // Data given with size 0, or a size without data, writes none.
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, reinterpret_cast<const BYTE*>("x")), 0);
  EXPECT_EQ(exchange_bytes(), expected_file("pic.bmp", "", bitmap));
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 7, nullptr), 0);
  EXPECT_EQ(exchange_bytes(), expected_file("pic.bmp", "", bitmap));
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

// A bitmap of exactly one chunk: one full read, then an empty one.
TEST_F(ExchangeFile, BitmapOfOneWholeChunk) {
  std::string bitmap = bitmap_bytes(1);
  bitmap.resize(2048, '\x5a');
  add("big.bmp", bitmap);
  {
    FaultScope count("ReadFile", 1000000);
    ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), 0);
    EXPECT_EQ(count.calls(), 2);
  }
  EXPECT_EQ(exchange_bytes(), expected_file("big.bmp", "", bitmap));

  HKIVMAN other = nullptr;
  ASSERT_EQ(kivInitKivMan(u"Else", u"Where", u"AB", &other), 0);
  WORD id = 0;
  EXPECT_EQ(kivImportKivFile(other, exchange_path().c_str(), &id, 0, nullptr), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(read(root_ + "/ProgramData/Else/Where/PrinterDriver/Bmp/ID001/big.bmp"), bitmap);
  kivExitKivMan(other);
}

TEST_F(ExchangeFile, ExportBeforeSelectionLeavesNoFile) {
  EXPECT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), -30027);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/src/job.kiv"));
  EXPECT_EQ(kivExportKivFile(nullptr, exchange_path().c_str(), 0, nullptr), -23013);
  EXPECT_EQ(kivImportKivFile(nullptr, exchange_path().c_str(), nullptr, 0, nullptr), -23012);
}

// Export failures: the code and message, no exchange file left, and a file that was there
// under the target's name kept as it was, since the export is renamed over it only when
// complete. No partial file is left beside it either.
TEST_F(ExchangeFile, ExportFailuresLeaveTheTargetAsItWas) {
  add("pic.bmp", bitmap_bytes(2));
  const std::string data = "0123456789";
  struct Case {
    const char* function;
    int nth;
    LONG code, message;
  } cases[] = {
      // The stored bitmap is opened first, then the target is looked at, then the new file made.
      {"CreateFileW", 1, -11008, 11},   {"CreateFileW", 3, -11007, 24},    {"BCryptGenRandom", 1, -11007, 24},
      {"SetFilePointer", 1, -19007, 24}, {"WriteFile", 1, -13003, 24},     {"WriteFile", 2, -13004, 24},
      {"ReadFile", 1, -12012, 11},      {"WriteFile", 3, -13005, 24},      {"SetFilePointer", 2, -19007, 24},
      {"WriteFile", 4, -13006, 24},     {"MoveFileExW", 1, -11007, 24},
  };
  for (const bool existing : {false, true}) {
    if (existing) write_exchange("what was there");
    const std::set<std::string> before = tree();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth) + (existing ? ", over a file" : ""));
      {
        FaultScope fault(c.function, c.nth);
        EXPECT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), DWORD(data.size()),
                                   reinterpret_cast<const BYTE*>(data.data())),
                  c.code);
      }
      EXPECT_EQ(kivGetErrorMesID(), c.message);
      EXPECT_EQ(tree(), before);
    }
  }
}

// An export onto the stored bitmap itself, by its own name, through a link to it or a link to
// its folder, or through a second name of the same file, is refused before anything takes its
// place: the bitmap, the links and the names stay as they were.
TEST_F(ExchangeFile, ExportOntoTheStoredBitmapIsRefused) {
  const std::string bitmap = bitmap_bytes(5);
  const WORD id = add("pic.bmp", bitmap);
  const std::string stored = store_dir() + "/ID00" + std::to_string(id) + "/pic.bmp";
  namespace fs = std::filesystem;
  fs::create_symlink(stored, root_ + "/src/link.kiv");
  fs::create_directory_symlink(fs::path(stored).parent_path(), root_ + "/src/folder");
  ASSERT_EQ(link(stored.c_str(), (root_ + "/src/hard.kiv").c_str()), 0);
  const std::set<std::string> before = tree();
  for (const std::u16string& target :
       {to_utf16(stored), wide("src/link.kiv"), wide("src/folder/pic.bmp"), wide("src\\hard.kiv")}) {
    SCOPED_TRACE(platform::kernel::utf16_to_utf8(target.c_str()));
    EXPECT_EQ(kivExportKivFile(manager_, target.c_str(), 0, nullptr), -11007);
    EXPECT_EQ(kivGetErrorMesID(), 24);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(read(stored), bitmap);
  }
  EXPECT_TRUE(fs::is_symlink(root_ + "/src/link.kiv"));
  // Any other target still takes the export.
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), 0);
  EXPECT_EQ(exchange_bytes(), expected_file("pic.bmp", "", bitmap));
}

// Into another manager with the same owner code and its own store; refused by another code.
TEST_F(ExchangeFile, ImportIntoAnotherManager) {
  const std::string bitmap = bitmap_bytes(4), data = "caller's own";
  add("pic.bmp", bitmap);
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), DWORD(data.size()),
                             reinterpret_cast<const BYTE*>(data.data())), 0);

  HKIVMAN same = nullptr, other = nullptr;
  ASSERT_EQ(kivInitKivMan(u"Else", u"Where", u"AB  long", &same), 0);  // "AB  " and a blank
  ASSERT_EQ(kivInitKivMan(u"Else", u"Where", u"AC", &other), 0);
  const auto before = tree();
  WORD id = 77;
  std::string got(data.size(), '?');
  EXPECT_EQ(kivImportKivFile(other, exchange_path().c_str(), &id, DWORD(got.size()),
                             reinterpret_cast<BYTE*>(got.data())), -30030);
  EXPECT_EQ(kivGetErrorMesID(), 23);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(tree(), before);

  EXPECT_EQ(kivImportKivFile(same, exchange_path().c_str(), &id, DWORD(got.size()),
                             reinterpret_cast<BYTE*>(got.data())), 0);
  EXPECT_EQ(kivGetErrorMesID(), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(got, data);
  EXPECT_EQ(read(root_ + "/ProgramData/Else/Where/PrinterDriver/Bmp/ID001/pic.bmp"), bitmap);
  WCHAR name[40];
  EXPECT_EQ(kivGetBmpInfo(same, name, 40, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"pic.bmp");
  kivExitKivMan(same);
  kivExitKivMan(other);

  // On the same manager: a second copy under a new ID, selected.
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path().c_str(), &id, 0, nullptr), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(store().current_id(), 2);
  EXPECT_EQ(read(store_dir() + "/ID002/pic.bmp"), bitmap);
}

// Without an out ID only the data is read; a file without data zero-fills the buffer; a file
// without a bitmap selects ID 0.
TEST_F(ExchangeFile, ImportDataOnlyAndEmptyBlocks) {
  add("pic.bmp", bitmap_bytes(5));
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 3, reinterpret_cast<const BYTE*>("xyz")), 0);
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path("empty.kiv").c_str(), 0, nullptr), 0);
  ASSERT_EQ(kivSetBmpID(manager_, 1), 0);

  const auto before = tree();
  std::string got(3, '?');
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path().c_str(), nullptr, 3, reinterpret_cast<BYTE*>(got.data())), 0);
  EXPECT_EQ(got, "xyz");
  std::string zeros(100, '?');
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path("empty.kiv").c_str(), nullptr, 100,
                             reinterpret_cast<BYTE*>(zeros.data())), 0);
  EXPECT_EQ(zeros, std::string(100, '\0'));
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(store().current_id(), 1);

  WORD id = 9;
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path("empty.kiv").c_str(), &id, 0, nullptr), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(store().current_id(), 0);
}

// The embedded name supplies only a bare file name inside the new ID folder.
TEST_F(ExchangeFile, ImportKeepsOnlyTheBareName) {
  add("pic.bmp", bitmap_bytes(6));
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), 0);
  const std::string file = exchange_bytes();
  const std::string bitmap = file.substr(52 + 16);
  const std::string name = "..\\../..\\evil.bmp";
  std::string crafted = file.substr(0, 52) + utf16(name) + std::string(2, '\0') + bitmap;
  set32(crafted, 36, uint32_t(2 * (name.size() + 1)));
  set32(crafted, 48, uint32_t(52 + 2 * (name.size() + 1)));
  write_exchange(crafted);
  WORD id = 0;
  ASSERT_EQ(kivImportKivFile(manager_, exchange_path().c_str(), &id, 0, nullptr), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(read(store_dir() + "/ID002/evil.bmp"), bitmap);
  EXPECT_EQ(id_folders(), (std::set<std::string>{"ID001", "ID002"}));
  EXPECT_FALSE(std::filesystem::exists(store_dir() + "/../evil.bmp"));
}

// Every refused import leaves the store and the selection as they were.
TEST_F(ExchangeFile, RefusedImportsLeaveNoTrace) {
  ASSERT_EQ(kivSetBmpID(manager_, 0), 0);
  add("one.bmp", bitmap_bytes(7));
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_ACCEPT), 0);
  add("two.bmp", bitmap_bytes(8));  // current 2, committed 1
  const std::string data = "DATA";
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 4, reinterpret_cast<const BYTE*>(data.data())), 0);
  const std::string good = exchange_bytes();  // name at 52 (16 bytes), data at 68, bitmap at 72
  const uint32_t size = uint32_t(good.size());
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    set32(b, at, v);
    return b;
  };
  auto named = [&](const std::string& name) {
    const uint32_t n = uint32_t(2 * (name.size() + 1));
    std::string b = good.substr(0, 52) + utf16(name) + std::string(2, '\0') + data + good.substr(72);
    set32(b, 36, n), set32(b, 32, 52 + n), set32(b, 48, 52 + n + 4);
    return b;
  };
  struct Case {
    const char* label;
    std::string bytes;
    LONG code, message;
    DWORD data_size = 4;
  } cases[] = {
      {"short header", good.substr(0, 51), -12008, 22},
      {"not the magic", patched(0, 0x0049004c), -30029, 22},
      {"magic without its zero", patched(8, 0x00200046), -30029, 22},
      {"name offset past the end", patched(40, size + 1), -19003, 22},
      {"name past the end", patched(40, size - 2), -12009, 22},
      {"bitmap offset past the end", patched(48, size + 1), -19005, 22},
      {"bitmap past the end", patched(44, size - 71), -12011, 22},
      {"bitmap offset that wraps", patched(48, 0xFFFFFFF0u), -19005, 22},
      {"bitmap length that wraps", patched(44, 0xFFFFFFF0u), -12011, 22},
      {"data offset past the end", patched(32, size + 1), -19004, 22},
      {"data past the end", patched(32, size - 3), -12010, 22},
      {"data size differs", good, -30031, 0, 5},
      {"empty name", patched(36, 0), -32, 12},
      {"name of a folder", named("sub\\"), -32, 12},
      {"name \"..\"", named("a/.."), -32, 12},
      {"name \".\"", named("."), -32, 12},
  };
  const auto before = tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_exchange(c.bytes, "bad.kiv");
    const auto expected = tree();
    WORD id = 77;
    std::string got(c.data_size, '?');
    EXPECT_EQ(kivImportKivFile(manager_, exchange_path("bad.kiv").c_str(), &id, c.data_size,
                               reinterpret_cast<BYTE*>(got.data())),
              c.code);
    EXPECT_EQ(kivGetErrorMesID(), c.message);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(store().current_id(), 2);
    EXPECT_EQ(store().committed_id(), 1);
  }
  std::filesystem::remove(root_ + "/src/bad.kiv");
  EXPECT_EQ(tree(), before);

  // Failures of the platform on the way in.
  struct Fault {
    const char* function;
    int nth;
    LONG code, message;
  } faults[] = {
      {"CreateFileW", 1, -11005, 21},   {"ReadFile", 1, -12008, 22},     {"SetFilePointer", 1, -19003, 22},
      {"ReadFile", 2, -12009, 22},      {"SetFilePointer", 2, -19005, 22}, {"CreateFileW", 2, -11006, 12},
      {"ReadFile", 3, -12011, 22},      {"WriteFile", 1, -13002, 12},    {"SetFilePointer", 3, -19004, 22},
      {"ReadFile", 4, -12010, 22},      {"CreateDirectoryW", 1, -19001, 12},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(f.function) + " #" + std::to_string(f.nth));
    WORD id = 77;
    std::string got(4, '?');
    {
      FaultScope fault(f.function, f.nth);
      EXPECT_EQ(kivImportKivFile(manager_, exchange_path().c_str(), &id, 4, reinterpret_cast<BYTE*>(got.data())),
                f.code);
    }
    EXPECT_EQ(kivGetErrorMesID(), f.message);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(store().current_id(), 2);
  }
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path("missing.kiv").c_str(), nullptr, 0, nullptr), -11005);
  EXPECT_EQ(kivGetErrorMesID(), 21);
}

// The first addition to an empty store made its folders; a refused import takes them back.
TEST_F(ExchangeFile, RefusedFirstImportTakesBackTheStoreFolders) {
  add("pic.bmp", bitmap_bytes(9));
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 2, reinterpret_cast<const BYTE*>("ok")), 0);
  HKIVMAN other = nullptr;
  ASSERT_EQ(kivInitKivMan(u"Fresh", u"Store", u"AB", &other), 0);
  ASSERT_EQ(kivSetBmpID(other, 0), 0);
  const auto before = tree();
  WORD id = 0;
  std::string got(3, '?');
  EXPECT_EQ(kivImportKivFile(other, exchange_path().c_str(), &id, 3, reinterpret_cast<BYTE*>(got.data())), -30031);
  EXPECT_EQ(tree(), before);
  kivExitKivMan(other);
}

}  // namespace
