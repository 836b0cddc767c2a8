// The exchange file on the system's files: the layout an export writes, the round trip into a
// store of the same owner code, the refusal of another owner's file, and an embedded name that
// reaches for folders above the store.
#include "tests/windows/wine_fixture.h"

namespace {

using wine_checks::put16;
using wine_checks::put32;
using wine_checks::read_file;
using wine_checks::small_bitmap;
using wine_checks::write_file;

std::string utf16(const std::string& ascii) {
  std::string b;
  for (char c : ascii) put16(b, uint8_t(c));
  return b;
}

// The whole file as the format lays it out, written by hand.
std::string expected_file(const std::string& name, const std::string& data, const std::string& bitmap) {
  const uint32_t name_bytes = uint32_t(2 * (name.size() + 1));
  std::string b = utf16("KIVF");
  put16(b, 0), put16(b, 0);
  put32(b, 52);
  b += utf16("AB   ");
  put16(b, 0);
  put32(b, uint32_t(data.size())), put32(b, data.empty() ? 0 : 52 + name_bytes);
  put32(b, name_bytes), put32(b, 52);
  put32(b, uint32_t(bitmap.size())), put32(b, 52 + name_bytes + uint32_t(data.size()));
  return b + utf16(name) + std::string(2, '\0') + data + bitmap;
}

class Exchange : public wine_checks::WineStoreTest {
 protected:
  std::wstring exchange_path(const std::wstring& name = L"job.kiv") const { return (work_ / name).wstring(); }

  // A second manager over another store of this test, with the given owner code.
  HKIVMAN other_manager(const wchar_t* owner) {
    HKIVMAN other = nullptr;
    EXPECT_EQ(kivInitKivMan(vendor_.c_str(), L"Other", owner, &other), 0);
    return other;
  }
  wine_checks::fs::path other_store() const {
    return wine_checks::common_app_data() / vendor_ / L"Other" / L"PrinterDriver" / L"Bmp";
  }
};

TEST_F(Exchange, ExportLayoutAndRoundTrip) {
  const std::string bitmap = small_bitmap(4), data = "caller's own\x01\x02";
  add(L"pic.bmp", bitmap);
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), DWORD(data.size()),
                             reinterpret_cast<const BYTE*>(data.data())),
            0);
  EXPECT_EQ(read_file(exchange_path()), expected_file("pic.bmp", data, bitmap));
  // Nothing but the exchange file is left beside it.
  EXPECT_EQ(std::distance(wine_checks::fs::directory_iterator(work_), {}), 2);

  HKIVMAN same = other_manager(L"AB  long");  // "AB  " and a blank: the same code
  HKIVMAN stranger = other_manager(L"AC");
  WORD id = 77;
  std::string got(data.size(), '?');
  EXPECT_EQ(
      kivImportKivFile(stranger, exchange_path().c_str(), &id, DWORD(got.size()), reinterpret_cast<BYTE*>(got.data())),
      -30030);
  EXPECT_EQ(kivGetErrorMesID(), 23);
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(wine_checks::fs::exists(other_store()));

  EXPECT_EQ(
      kivImportKivFile(same, exchange_path().c_str(), &id, DWORD(got.size()), reinterpret_cast<BYTE*>(got.data())), 0);
  EXPECT_EQ(kivGetErrorMesID(), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(got, data);
  EXPECT_EQ(read_file(other_store() / L"ID001" / L"pic.bmp"), bitmap);
  WCHAR name[40];
  EXPECT_EQ(kivGetBmpInfo(same, name, 40, nullptr), 0);
  EXPECT_EQ(std::wstring(name), L"pic.bmp");
  // A data size other than the file's is refused.
  EXPECT_EQ(kivImportKivFile(same, exchange_path().c_str(), &id, 3, reinterpret_cast<BYTE*>(got.data())), -30031);
  kivExitKivMan(same);
  kivExitKivMan(stranger);
}

TEST_F(Exchange, RefusedExportsAndImports) {
  EXPECT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), -30027);  // no selection
  EXPECT_EQ(kivGetErrorMesID(), 11);
  EXPECT_FALSE(wine_checks::fs::exists(exchange_path()));

  write_file(exchange_path(L"junk.kiv"), std::string(60, 'x'));
  WORD id = 5;
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path(L"junk.kiv").c_str(), &id, 0, nullptr), -30029);
  EXPECT_EQ(kivGetErrorMesID(), 22);
  EXPECT_EQ(kivImportKivFile(manager_, exchange_path(L"none.kiv").c_str(), &id, 0, nullptr), -11005);
  EXPECT_EQ(kivGetErrorMesID(), 21);
  EXPECT_EQ(id, 5);
  EXPECT_FALSE(wine_checks::fs::exists(store_dir()));
}

// The embedded name supplies only a bare file name inside the new ID folder.
TEST_F(Exchange, ImportKeepsOnlyTheBareName) {
  add(L"pic.bmp", small_bitmap(6));
  ASSERT_EQ(kivExportKivFile(manager_, exchange_path().c_str(), 0, nullptr), 0);
  const std::string file = read_file(exchange_path());
  const std::string bitmap = file.substr(52 + 16);
  const std::string name = "..\\../..\\evil.bmp";
  std::string crafted = file.substr(0, 52) + utf16(name) + std::string(2, '\0') + bitmap;
  const uint32_t name_bytes = uint32_t(2 * (name.size() + 1));
  std::string field;
  put32(field, name_bytes);
  crafted.replace(36, 4, field);
  field.clear();
  put32(field, 52 + name_bytes);
  crafted.replace(48, 4, field);
  write_file(exchange_path(), crafted);
  WORD id = 0;
  ASSERT_EQ(kivImportKivFile(manager_, exchange_path().c_str(), &id, 0, nullptr), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(read_file(store_dir() / L"ID002" / L"evil.bmp"), bitmap);
  EXPECT_FALSE(wine_checks::fs::exists(store_dir().parent_path() / L"evil.bmp"));
  EXPECT_FALSE(wine_checks::fs::exists(store_dir().parent_path().parent_path() / L"evil.bmp"));
}

}  // namespace
