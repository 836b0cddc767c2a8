// The zorbel command end to end on a temporary platform root: a bitmap added, listed and
// selected, previews written as PNG, the test page and the chart printed and read back.
#include "tests/platform/kernel/platform_root_fixture.h"

#include <png.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Png read_png(const fs::path& path) {
  Png p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr))
    p.width = int(image.width), p.height = int(image.height);
  return p;
}

class ZorbelCommand : public platform::testing::PlatformRootTest {
 protected:
  // Runs the command with the arguments; returns its exit status and standard output.
  std::pair<int, std::string> run(const std::string& arguments) {
    std::string command = std::string(ZORBEL_COMMAND) + " " + arguments + " 2>" + root_ + "/stderr";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }
  std::set<std::string> documents() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ + "/Spool", ec)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(ZorbelCommand, AddSelectPreviewAndPrint) {
  std::ofstream(root_ + "/printers.conf") << "[Proof]\npapers = A5\nresolutions = 100\n";
  const std::string photo = std::string(STORE_RESOURCES) + "/sample-640x542.bmp";
  // The second addition is replaced by the choice of the first, so the store lets it go.
  auto [status, out] = run("add " + photo + " add " + photo + " select 1 list preview " + root_ +
                           "/colour.png 200 200 preview " + root_ + "/grey.png 100 100 grey");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "added " + photo + " as ID 1\nadded " + photo + " as ID 2\n"
            "* 1 sample-640x542.bmp\n"
            "preview " + root_ + "/colour.png: 200 x 169\npreview " + root_ + "/grey.png: 100 x 84\n");
  Png colour = read_png(root_ + "/colour.png"), grey = read_png(root_ + "/grey.png");
  EXPECT_EQ(colour.width, 200);
  EXPECT_EQ(colour.height, 169);
  ASSERT_EQ(grey.width, 100);
  bool all_grey = true, any_colour = false;
  for (size_t i = 0; i < grey.rgb.size(); i += 3) all_grey &= grey.rgb[i] == grey.rgb[i + 1] && grey.rgb[i] == grey.rgb[i + 2];
  for (size_t i = 0; i < colour.rgb.size(); i += 3) any_colour |= colour.rgb[i] != colour.rgb[i + 2];
  EXPECT_TRUE(all_grey);
  EXPECT_TRUE(any_colour);

  std::tie(status, out) = run("testpage Proof chart Proof testpage Proof " + photo + " --physical");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(documents(), (std::set<std::string>{"Color Test Print-0001", "Color Test Print-0002", "Color Test Print-0003"}));
  for (const auto& doc : documents()) {
    Png page = read_png(fs::path(root_) / "Spool" / doc / "page-0001.png");
    EXPECT_EQ(page.width, 582) << doc;
    EXPECT_EQ(page.height, 826) << doc;
  }
  // The chart's first patch is pure red at the chart's top-left corner: on 582 x 826 the
  // margins are 24 and 36, patches 24 wide with gaps of 1 and 21, so left 128 and top 120.
  Png chart = read_png(fs::path(root_) / "Spool/Color Test Print-0002/page-0001.png");
  const uint8_t* p = &chart.rgb[(size_t(120) * 582 + 128) * 3];
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{255, 0, 0}));
}

// Without any selection the preview shows the built-in photograph (150 x 127, fitted).
TEST_F(ZorbelCommand, PreviewOfAFreshStoreIsTheBuiltInPhotograph) {
  auto [status, out] = run("preview " + root_ + "/fresh.png 100 100 list");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "preview " + root_ + "/fresh.png: 100 x 84\n");
  Png fresh = read_png(root_ + "/fresh.png");
  EXPECT_EQ(fresh.width, 100);
  EXPECT_EQ(fresh.height, 84);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < fresh.rgb.size(); i += 3)
    colours.insert(uint32_t(fresh.rgb[i]) << 16 | uint32_t(fresh.rgb[i + 1]) << 8 | fresh.rgb[i + 2]);
  EXPECT_GT(colours.size(), 1000u);  // a photograph, not a blank
  EXPECT_FALSE(fs::exists(root_ + "/ProgramData/Zorbel"));  // nothing was added to the store
}

// A bitmap carried to another store through an exchange file; another owner code is refused.
TEST_F(ZorbelCommand, ExportAndImport) {
  const std::string photo = std::string(STORE_RESOURCES) + "/sample-640x542.bmp";
  const std::string file = root_ + "/photo.kiv";
  auto [status, out] = run("--owner ACME add " + photo + " export " + file);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "added " + photo + " as ID 1\nexported to " + file + "\n");
  std::tie(status, out) = run("--owner ACME --folders Other Place add " + photo + " import " + file + " list");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "added " + photo + " as ID 1\nimported " + file + " as ID 2\n  1 sample-640x542.bmp\n* 2 sample-640x542.bmp\n");
  std::ifstream original(photo, std::ios::binary), copy(root_ + "/ProgramData/Other/Place/PrinterDriver/Bmp/ID002/sample-640x542.bmp", std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(original), {}, std::istreambuf_iterator<char>(copy), {}));

  std::tie(status, out) = run("--owner ACNE --folders Third Place import " + file);
  EXPECT_EQ(status, 1);
  std::ifstream err(root_ + "/stderr");
  std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("kivImportKivFile failed: code -30030, message 23"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(root_ + "/ProgramData/Third"));
}

TEST_F(ZorbelCommand, FailuresReportTheirCodes) {
  auto [status, out] = run("chart Nowhere");
  EXPECT_EQ(status, 1);
  std::tie(status, out) = run("testpage Nowhere");
  EXPECT_EQ(status, 1);
  std::ifstream err(root_ + "/stderr");
  std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("kivPrintBmpEx failed: code -29001"), std::string::npos) << text;
  std::tie(status, out) = run("frobnicate");
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(documents().empty());
}

}  // namespace
