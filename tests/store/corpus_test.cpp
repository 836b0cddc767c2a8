// The bitmap suite's files go through the store: each is copied byte for byte, and the header
// block read back is the file's own bytes, or the promised code for a broken file.
#include "tests/store/store_fixture.h"

namespace {

using zorbel::testing::StoreTest;

class Corpus : public StoreTest {};

TEST_F(Corpus, BitmapSuiteFilesThroughTheStore) {
  std::string corpus = BITMAP_SUITE_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int files = 0;
  for (const char* group : {"g", "q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus + "/" + group)) {
      if (entry.path().extension() != ".bmp") continue;
      SCOPED_TRACE(entry.path().string());
      std::string bytes = read(entry.path().string());
      std::u16string source = to_utf16(entry.path().string());
      WORD id = 0;
      ASSERT_EQ(kivSetBmpFile(manager_, source.c_str(), &id), 0);
      std::string stored =
          store_dir() + "/" + (id < 10 ? "ID00" : id < 100 ? "ID0" : "ID") + std::to_string(id) +
          "/" + entry.path().filename().string();
      EXPECT_EQ(read(stored), bytes);

      BYTE block[44] = {};
      WCHAR name[64];
      LONG expected = bytes.size() < 14                       ? -12006
                      : bytes[0] != 'B' || bytes[1] != 'M'    ? -30028
                      : bytes.size() < 58                     ? -12007
                                                              : 0;
      EXPECT_EQ(kivGetBmpInfo(manager_, name, 64, block), expected);
      EXPECT_EQ(std::u16string(name), to_utf16(entry.path().filename().string()));
      if (expected == 0)
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 44), bytes.substr(14, 44));
      else
        EXPECT_EQ(kivGetErrorMesID(), 11);
      ++files;
    }
  }
  EXPECT_GT(files, 80);
}

}  // namespace
