// The store through ZORBEL.DLL's exports on the system's own kernel and shell: additions and
// the keep rule, accept and revert, snapshots, clearing, the codes and message numbers of
// refused calls, and the resources the DLL carries.
#include "tests/windows/wine_fixture.h"

namespace {

using wine_checks::read_file;
using wine_checks::small_bitmap;
using wine_checks::WineStoreTest;
using Folders = std::set<std::wstring>;

// Adds nothing to the shared fixture, so each test runs on a fresh store and a folder named after
// it, both removed afterwards.
class Store : public WineStoreTest {};

// IDs go to the lowest free number, starting at 1. An addition replaces the previous uncommitted
// one but never a committed one.
TEST_F(Store, AdditionsSelectionsAcceptAndRevert) {
  EXPECT_EQ(add(L"first.bmp", small_bitmap(1)), 1);
  EXPECT_EQ(read_file(store_dir() / L"ID001" / L"first.bmp"), small_bitmap(1));
  EXPECT_EQ(add(L"second.bmp", small_bitmap(2)), 2);
  EXPECT_EQ(id_folders(), (Folders{L"ID001", L"ID002"}));  // the committed ID is kept
  EXPECT_EQ(add(L"third.bmp", small_bitmap(3)), 3);
  EXPECT_EQ(id_folders(), (Folders{L"ID001", L"ID003"}));  // the replaced addition goes
  EXPECT_EQ(current_name(), L"third.bmp");
  ASSERT_EQ(kivSetBmpID(manager_, 0x10001), 0);  // only the low 16 bits count
  // Selecting the committed ID drops the pending addition, so ID003 goes with the switch.
  EXPECT_EQ(id_folders(), (Folders{L"ID001"}));
  EXPECT_EQ(current_name(), L"first.bmp");

  // With ID 1 committed, the next free number is 2.
  EXPECT_EQ(add(L"two.bmp", small_bitmap(4)), 2);
  // Accepting commits the pending addition and removes the committed ID001, leaving only ID002.
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_ACCEPT), 0);
  EXPECT_EQ(id_folders(), (Folders{L"ID002"}));
  EXPECT_EQ(current_name(), L"two.bmp");
  EXPECT_EQ(add(L"three.bmp", small_bitmap(5)), 1);  // ID 1 is free again
  // Reverting drops the pending ID001 and brings back the committed ID002 as the current picture.
  EXPECT_EQ(kivDeleteBmp(manager_, KIV_REVERT), 0);
  EXPECT_EQ(id_folders(), (Folders{L"ID002"}));
  EXPECT_EQ(current_name(), L"two.bmp");
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

// The snapshot keeps its folder when a later addition replaces the pending one. Restoring hands
// back its ID and removes the addition made after it.
TEST_F(Store, SnapshotRestoredAndClearingRemovesTheTree) {
  add(L"committed.bmp", small_bitmap(1));
  add(L"kept.bmp", small_bitmap(2));
  ASSERT_EQ(kivStoreBmp(manager_), 0);  // snapshot 2
  add(L"later.bmp", small_bitmap(3));  // 3; 2 survives as the snapshot
  EXPECT_EQ(id_folders(), (Folders{L"ID001", L"ID002", L"ID003"}));
  WORD out = 0;
  ASSERT_EQ(kivRestoreBmp(manager_, &out), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(id_folders(), (Folders{L"ID001", L"ID002"}));
  EXPECT_EQ(current_name(), L"kept.bmp");

  // Clearing removes the whole vendor tree below the shared data folder, not just the Bmp folder,
  // and leaves the shared data folder itself in place.
  ASSERT_EQ(kivDeleteBmp(manager_, KIV_CLEAR_STORE), 0);
  EXPECT_FALSE(wine_checks::fs::exists(wine_checks::common_app_data() / vendor_));
  EXPECT_TRUE(wine_checks::fs::exists(wine_checks::common_app_data()));
  // After clearing nothing is selected, so info is refused with the same code and message as in a
  // fresh store, and IDs start again at 1.
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30027);
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_EQ(add(L"again.bmp", small_bitmap(4)), 1);
}

// The 44 bytes after the file header: the information header and the four bytes after it.
TEST_F(Store, InfoNamesTheFileAndCopiesItsHeaderBlock) {
  // The file header takes the first 14 bytes, so bytes 14 to 57 are the 40-byte information header
  // plus four bytes.
  const std::string bytes = small_bitmap(7);
  add(L"pic.bmp", bytes);
  WCHAR name[8];
  BYTE header[44] = {};
  ASSERT_EQ(kivGetBmpInfo(manager_, name, 8, header), 0);
  EXPECT_EQ(std::wstring(name), L"pic.bmp");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 44), bytes.substr(14, 44));
  WCHAR short_name[4] = L"???";
  // A null header pointer asks for the name only. Four characters hold three letters and the
  // terminator.
  ASSERT_EQ(kivGetBmpInfo(manager_, short_name, 4, nullptr), 0);
  EXPECT_EQ(std::wstring(short_name), L"pic");  // cut to the buffer, terminated
}

// Each case runs against the same manager and then checks that the pending message number is
// handed out exactly once.
TEST_F(Store, RefusedCallsGiveTheirCodesAndMessages) {
  const std::wstring good = source(L"good.bmp", small_bitmap(1));
  const std::wstring missing = (work_ / L"missing.bmp").wstring();
  const std::wstring text = source(L"text.bmp", "not a bitmap at all, only some words");
  WORD id = 77;
  struct Case {
    const char* name;
    std::function<LONG()> call;
    LONG code, message;
  } cases[] = {
      {"null path", [&] { return kivSetBmpFile(manager_, nullptr, &id); }, -32, 0},
      {"empty path", [&] { return kivSetBmpFile(manager_, L"", &id); }, -32, 0},
      {"missing source", [&] { return kivSetBmpFile(manager_, missing.c_str(), &id); }, -19001, 12},
      {"no selection yet", [&] { return kivGetBmpInfo(manager_, nullptr, 0, nullptr); }, -30027, 11},
      {"null manager: add", [&] { return kivSetBmpFile(nullptr, good.c_str(), &id); }, -23001, 0},
      {"null manager: select", [&] { return kivSetBmpID(nullptr, 1); }, -23002, 0},
      {"null manager: info", [&] { return kivGetBmpInfo(nullptr, nullptr, 0, nullptr); }, -23003, 0},
      {"null manager: delete", [&] { return kivDeleteBmp(nullptr, KIV_CLEAR_STORE); }, -23004, 0},
      {"null manager: snapshot", [&] { return kivStoreBmp(nullptr); }, -23005, 0},
      {"null manager: restore", [&] { return kivRestoreBmp(nullptr, &id); }, -23006, 0},
      {"null manager: preview", [&] { return kivInitPreview(nullptr, 10, 10, 1); }, -23007, 0},
      {"null manager: export", [&] { return kivExportKivFile(nullptr, good.c_str(), 0, nullptr); }, -23013, 0},
      {"null manager: import", [&] { return kivImportKivFile(nullptr, good.c_str(), nullptr, 0, nullptr); }, -23012, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(kivGetErrorMesID(), c.message);
    EXPECT_EQ(kivGetErrorMesID(), 0);  // taken once
  }
  // A refused call leaves the ID argument as it was, and none of them creates the store folder.
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(wine_checks::fs::exists(store_dir()));

  // A file that is not a bitmap is stored (the store keeps any file), but shows no header.
  ASSERT_EQ(kivSetBmpFile(manager_, text.c_str(), &id), 0);
  BYTE header[44];
  // The stored text file has no bitmap header, so asking for the header block gives -30028 with
  // message 11.
  EXPECT_EQ(kivGetBmpInfo(manager_, nullptr, 0, header), -30028);
  EXPECT_EQ(kivGetErrorMesID(), 11);
}

TEST_F(Store, ChartColoursAndPrintManagers) {
  // A COLORREF holds red in its low byte, so 0x0000FF is pure red.
  EXPECT_EQ(kivGetRGBData(0), COLORREF(0x0000FF));
  EXPECT_EQ(kivGetRGBData(14), COLORREF(0x0808FF));  // green 8 x 1, blue 8 x 1
  // Index 168 is the last of the 169 patches the print test checks.
  EXPECT_EQ(kivGetRGBData(168), COLORREF(0x6060FF));
  HPRINTMAN print = nullptr;
  ASSERT_EQ(kivInitPrintMan(1, &print), 0);
  EXPECT_NE(print, nullptr);
  kivExitPrintMan(1, print);
  HPRINTMAN other = reinterpret_cast<HPRINTMAN>(0x1);
  // Type 2 still returns 0 but overwrites the 0x1 sentinel with null, so no manager is created.
  EXPECT_EQ(kivInitPrintMan(2, &other), 0);
  EXPECT_EQ(other, nullptr);
}

// The resources windres compiled into the DLL, read back through the system's loader.
TEST(Resources, StringsVersionAndBitmaps) {
  // The DLL is already loaded by the test program, so its module handle can be looked up without
  // loading it.
  HMODULE module = GetModuleHandleW(L"ZORBEL.DLL");
  ASSERT_NE(module, nullptr);
  struct Case {
    UINT id;
    std::wstring text;
  } strings[] = {{201, L"Test Print"}, {202, L"Empreinte de l'\u00E9preuve"}, {203, L"Impresi\u00F3n de la prueba"}};
  for (const auto& s : strings) {
    WCHAR buffer[64];
    // LoadStringW returns the length without the terminator, so this also checks that the accented
    // letters come back as single characters.
    EXPECT_EQ(LoadStringW(module, s.id, buffer, 64), int(s.text.size()));
    EXPECT_EQ(std::wstring(buffer), s.text);
  }

  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
  DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  // The high word is the major version and the low word the minor, so both fields read 1.20.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010014u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010014u);
  WCHAR* text = nullptr;
  // 040904B0 is the block for US English in the Unicode code page.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                             reinterpret_cast<LPVOID*>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"ZORBEL.DLL");

  // The 150 x 127 bitmap is the photograph that the preview test fits into 100 x 84.
  for (auto [id, width, height] : {std::tuple{101, 150, 127}, std::tuple{102, 640, 542}}) {
    HRSRC found = FindResourceExW(module, RT_BITMAP, MAKEINTRESOURCEW(id), 0x409);
    ASSERT_NE(found, nullptr);
    const auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biWidth, width);
    EXPECT_EQ(info->biHeight, height);
    EXPECT_EQ(info->biBitCount, 24);
  }
  // Resource ID 2 is the manifest ID the loader reads for a DLL.
  EXPECT_NE(FindResourceExW(module, RT_MANIFEST, MAKEINTRESOURCEW(2), 0x409), nullptr);
}

}  // namespace
