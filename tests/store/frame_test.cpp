// The frame: null handles, the pending message, managers, print managers, the export table
// and the resources the library carries.
#include "platform/testing/faults.h"
#include "store/printing/chart_printer.h"
#include "tests/store/store_fixture.h"

#include <win/winuser.h>
#include <win/winver.h>

#include <elf.h>
#include <functional>
#include <map>
#include <sstream>

namespace {

using platform::testing::FaultScope;
using zorbel::testing::StoreTest;

class Frame : public StoreTest {};

// Each kiv call given a null handle returns its own code, and none of them replaces the message
// left by the earlier kivGetBmpInfo failure (-30027). kivExitKivMan(nullptr) does not replace it
// either, so the first read after all of them still gives that failure's 11.
TEST_F(Frame, NullHandlesGiveTheirOwnCodesAndLeaveThePendingMessage) {
  // A message left unread by an earlier failure.
  ASSERT_EQ(kivGetBmpInfo(manager_, nullptr, 0, nullptr), -30027);
  // id starts at 7 so the check below shows that kivSetBmpFile and kivRestoreBmp never write
  // through the out pointer when the handle is null.
  WORD id = 7;
  BYTE block[44];
  WCHAR name[8];
  std::u16string source = make_source("a.bmp");
  // name labels failures through SCOPED_TRACE, call binds each function's other arguments, and
  // code is the value that function must return for a null handle.
  struct Case {
    const char* name;
    std::function<LONG()> call;
    LONG code;
  } cases[] = {
      {"kivSetBmpFile", [&] { return kivSetBmpFile(nullptr, source.c_str(), &id); }, -23001},
      {"kivSetBmpID", [&] { return kivSetBmpID(nullptr, 1); }, -23002},
      {"kivGetBmpInfo", [&] { return kivGetBmpInfo(nullptr, name, 8, block); }, -23003},
      {"kivDeleteBmp", [&] { return kivDeleteBmp(nullptr, 4); }, -23004},
      {"kivStoreBmp", [&] { return kivStoreBmp(nullptr); }, -23005},
      {"kivRestoreBmp", [&] { return kivRestoreBmp(nullptr, &id); }, -23006},
      {"kivInitPreview", [&] { return kivInitPreview(nullptr, 10, 10, 1); }, -23007},
      {"kivGetPreviewData",
       [&] {
         // A real count pointer, so the null handle is the only thing that can produce -23009.
         DWORD n = 0;
         return kivGetPreviewData(nullptr, nullptr, nullptr, &n);
       },
       -23009},
      {"kivExitPreview", [&] { return kivExitPreview(nullptr); }, -23010},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.code);
  }
  EXPECT_EQ(id, 7);
  // The store folder is never created, so no null-handle call reached the disk.
  EXPECT_FALSE(std::filesystem::exists(store_dir()));
  kivExitKivMan(nullptr);
  // The first read returns the pending 11; the second returns 0, which shows that reading the
  // message ID clears it.
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

// kivInitKivMan stores the owner code as a five-character field: up to four characters, then
// blanks to the end. For example, "ABCDEFG" becomes "ABCD" plus one blank, "XY" becomes "XY" plus
// three blanks, and both null and empty give five blanks.
TEST_F(Frame, OwnerCodeKeepsFourCharactersAndPadsWithBlanks) {
  struct Case {
    const char16_t* code;
    std::u16string expected;
  } cases[] = {{nullptr, u"     "}, {u"ABCDEFG", u"ABCD "}, {u"XY", u"XY   "}, {u"", u"     "}};
  for (const auto& c : cases) {
    HKIVMAN manager = nullptr;
    ASSERT_EQ(kivInitKivMan(nullptr, nullptr, c.code, &manager), 0);
    EXPECT_EQ(std::u16string(static_cast<CKivMan*>(manager)->owner_code()), c.expected);
    kivExitKivMan(manager);
  }
}

// 0x1 is a sentinel. After the failed allocation it must still be there, so a failed kivInitKivMan
// leaves the caller's handle unwritten.
TEST_F(Frame, ManagerWithoutMemoryGivesTheMemoryCodeAndMessage) {
  HKIVMAN manager = reinterpret_cast<HKIVMAN>(0x1);
  {
    FaultScope fault("HeapAlloc", 1);
    EXPECT_EQ(kivInitKivMan(u"a", u"b", u"c", &manager), -21002);
  }
  EXPECT_EQ(manager, reinterpret_cast<HKIVMAN>(0x1));
  EXPECT_EQ(kivGetErrorMesID(), 1);
  // The fault has ended here, yet a null out pointer is reported with the same memory code and
  // message 1.
  EXPECT_EQ(kivInitKivMan(u"a", u"b", u"c", nullptr), -21002);
  EXPECT_EQ(kivGetErrorMesID(), 1);
}

// Type 1 yields a print manager whose DrawPage accepts an empty DrawArea. Type 2 returns success
// but hands back null, and kivExitPrintMan ignores any type other than 1.
TEST_F(Frame, PrintManagersExistForTypeOneOnly) {
  HPRINTMAN print = nullptr;
  ASSERT_EQ(kivInitPrintMan(1, &print), 0);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(static_cast<CPrintMan*>(print)->DrawPage(DrawArea{}), 0);
  kivExitPrintMan(2, print);  // nothing happens: the sanitizer would see a double free below
  kivExitPrintMan(1, print);

  // The 0x1 sentinel shows that type 2 actively writes null instead of leaving the output alone.
  HPRINTMAN other = reinterpret_cast<HPRINTMAN>(0x1);
  EXPECT_EQ(kivInitPrintMan(2, &other), 0);
  EXPECT_EQ(other, nullptr);
  // Type 1 with a null handle must return without touching anything.
  kivExitPrintMan(1, nullptr);

  // This scope lasts to the end of the test. The first HeapAlloc inside kivInitPrintMan fails,
  // print is reset to null, and message 1 is left pending.
  FaultScope fault("HeapAlloc", 1);
  EXPECT_EQ(kivInitPrintMan(1, &print), -21002);
  EXPECT_EQ(print, nullptr);
  EXPECT_EQ(kivGetErrorMesID(), 1);
}

// Exported names of the library file, read from its dynamic symbol table.
std::set<std::string> exported_names(const std::string& path) {
  // The whole library file is read into memory, and the ELF64 headers are then read in place from
  // that buffer.
  std::string file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> names;
  auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  // e_shoff gives the byte offset of the section header table, and e_shnum gives its entry count.
  auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    // Only the dynamic symbol table is used. Its sh_link names the section holding the string
    // table that st_name offsets point into.
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const char* strings = file.data() + sections[sections[i].sh_link].sh_offset;
    auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const Elf64_Sym& s = symbols[k];
      // SHN_UNDEF entries are symbols the library takes from other objects, and SHN_ABS entries
      // belong to no section; neither kind is counted as an export.
      if (s.st_shndx == SHN_UNDEF || s.st_shndx == SHN_ABS) continue;
      // Global and weak symbols are kept. The set collapses any name that appears twice.
      if (ELF64_ST_BIND(s.st_info) == STB_LOCAL) continue;
      names.insert(strings + s.st_name);
    }
  }
  return names;
}

// Every indented line of the .def file must name a function in this map with "@n" equal to its
// ordinal. A mapped function missing from the file is allowed. The library's exports must then
// equal the listed names plus five fixed extras.
TEST(Exports, LibraryExportsExactlyTheDefFileWithTheFixedOrdinals) {
  // The interface's ordinals; a function joins the .def file once it works.
  const std::map<std::string, int> ordinals = {{"kivInitKivMan", 1},      {"kivExitKivMan", 2},
                                               {"kivSetBmpFile", 11},     {"kivSetBmpID", 12},
                                               {"kivGetBmpInfo", 13},     {"kivDeleteBmp", 14},
                                               {"kivStoreBmp", 15},       {"kivRestoreBmp", 16},
                                               {"kivInitPreview", 21},    {"kivGetPreviewData", 23},
                                               {"kivExitPreview", 24},    {"kivPrintBmp", 31},
                                               {"kivPrintBmpEx", 32},     {"kivPrintBmpW", 33},
                                               {"kivImportKivFile", 41},  {"kivExportKivFile", 42},
                                               {"kivGetErrorMesID", 101}, {"kivInitPrintMan", 200},
                                               {"kivExitPrintMan", 201},  {"kivPrintData", 202},
                                               {"kivGetRGBData", 203},    {"kivPrintRedColorPatchEx", 204}};
  // STORE_SOURCE_DIR is joined with the file name by string-literal concatenation.
  std::ifstream def(STORE_SOURCE_DIR "/zorbel.def");
  std::set<std::string> listed;
  // Export lines are indented: "    name    @ordinal".
  for (std::string text; std::getline(def, text);) {
    // Unindented lines, such as section headers, and blank lines are skipped.
    if (text.empty() || (text[0] != ' ' && text[0] != '\t')) continue;
    std::istringstream fields(text);
    std::string name, ordinal;
    // Given the line "    kivSetBmpID    @12", name is "kivSetBmpID" and ordinal is "@12"; the
    // check below then compares 12 with the map's 12.
    fields >> name >> ordinal;
    SCOPED_TRACE(name);
    ASSERT_TRUE(ordinals.count(name));
    ASSERT_EQ(ordinal.substr(0, 1), "@");
    EXPECT_EQ(ordinals.at(name), std::stoi(ordinal.substr(1)));
    listed.insert(name);
  }
  // A floor on the export count: a .def file listing fewer than eleven functions fails here.
  EXPECT_GE(listed.size(), 11u);
  // Beside them only the entry point and the resource table that the loader reads, and our own
  // calls that show the store to our command and to the print filter, which have no ordinal.
  std::set<std::string> expected = listed;
  expected.insert({"DllMain", "WinResourceTable", "zorbelListStore", "zorbelGetSelection", "zorbelGetBmpPath"});
  // Equality fails in both directions: a listed name that is not exported fails, and so does any
  // unlisted export.
  EXPECT_EQ(exported_names(ZORBEL_PATH), expected);
}

// Each test loads the library by its path in SetUp and frees it in TearDown.
class LibraryResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(path_.c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  // The path is kept because the version queries read the file itself, not the loaded module.
  std::u16string path_ = platform::testing::PlatformRootTest::to_utf16(ZORBEL_PATH);
  HMODULE module_ = nullptr;
};

// Each bitmap resource, in language 0x409, must equal its sample .bmp file with the file's first
// 14 bytes (the BITMAPFILEHEADER) removed, so the resource begins with the BITMAPINFOHEADER.
TEST_F(LibraryResources, BitmapsAreTheSamplePhotographs) {
  struct Case {
    int id;
    const char* file;
    int width, height;
  } cases[] = {{101, "sample-150x127.bmp", 150, 127}, {102, "sample-640x542.bmp", 640, 542}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    HRSRC found = FindResourceExW(module_, RT_BITMAP, MAKEINTRESOURCEW(c.id), 0x409);
    ASSERT_NE(found, nullptr);
    auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    ASSERT_NE(bytes, nullptr);
    std::ifstream in(std::string(STORE_SOURCE_DIR "/resources/") + c.file, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(SizeofResource(module_, found), file.size() - 14);
    EXPECT_EQ(std::memcmp(bytes, file.data() + 14, file.size() - 14), 0);
    // memcpy reads a 4-byte field from any offset, without relying on the alignment of the
    // resource bytes.
    auto field = [bytes](int offset) {
      int32_t v;
      std::memcpy(&v, bytes + offset, 4);
      return v;
    };
    // Offset 0 holds the header size, 40. Offsets 4 and 8 hold width and height, byte 14 is the
    // low byte of biBitCount, and offset 16 is the compression.
    EXPECT_EQ(field(0), 40);
    EXPECT_EQ(field(4), c.width);
    EXPECT_EQ(field(8), c.height);
    EXPECT_EQ(bytes[14], 24);  // bits per pixel
    EXPECT_EQ(field(16), 0);  // uncompressed
    // 2834 pixels per metre is 72 dots per inch, since 72 / 0.0254 ≈ 2834.6.
    EXPECT_EQ(field(24), 2834);
    EXPECT_EQ(field(28), 2834);
  }
}

// Checks three strings, the fixed and string version values, and the embedded manifest's execution
// level.
TEST_F(LibraryResources, StringsVersionAndManifest) {
  struct Case {
    UINT id;
    std::u16string text;
  } strings[] = {{201, u"Test Print"}, {202, u"Empreinte de l'\u00E9preuve"}, {203, u"Impresi\u00F3n de la prueba"}};
  for (const auto& s : strings) {
    WCHAR buffer[64];
    // LoadStringW returns the length without the terminator, so it must equal the text's size.
    EXPECT_EQ(LoadStringW(module_, s.id, buffer, 64), int(s.text.size()));
    EXPECT_EQ(std::u16string(buffer), s.text);
  }

  DWORD size = GetFileVersionInfoSizeW(path_.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" returns the VS_FIXEDFILEINFO block.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  // High word 1 and low word 0x14 = 20 give version 1.20, the same as the strings below.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010014u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010014u);
  for (auto [key, value] : {std::pair<const char16_t*, const char16_t*>{u"FileVersion", u"1.20"},
                            {u"ProductVersion", u"1.20"},
                            {u"InternalName", u"ZORBEL.DLL"},
                            {u"OriginalFilename", u"ZORBEL.DLL"}}) {
    WCHAR* text = nullptr;
    // 040904B0 selects language 0x0409 with code page 0x04B0 (1200, UTF-16).
    std::u16string query = std::u16string(u"\\StringFileInfo\\040904B0\\") + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<LPVOID*>(&text), &length));
    EXPECT_EQ(std::u16string(text), value);
  }

  HRSRC manifest = FindResourceExW(module_, RT_MANIFEST, MAKEINTRESOURCEW(2), 0x409);
  ASSERT_NE(manifest, nullptr);
  // The manifest is not null-terminated, so its length comes from SizeofResource.
  std::string xml(static_cast<const char*>(LockResource(LoadResource(module_, manifest))),
                  SizeofResource(module_, manifest));
  EXPECT_NE(xml.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(xml.find("uiAccess=\"false\""), std::string::npos);
}

}  // namespace
