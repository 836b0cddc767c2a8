// ZORBEL printing through CUPS: the test page by the zorbel command and a bitmap job by the
// companion program, each to a printer on a CUPS queue, read back from the IPP printer.
#include "store/include/zorbel.h"
#include "tests/cups/cups_printer_fixture.h"

#include <win/winbase.h>

#include "platform/kernel/paths.h"

namespace cups_test {
namespace {

namespace fs = std::filesystem;

// A 2 x 1 bitmap file at 72 dots per inch: red on the left, blue on the right.
std::string red_blue_bitmap() {
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  std::string f = "BM";
  le(f, 14 + 40 + 8, 4), le(f, 0, 4), le(f, 14 + 40, 4);
  le(f, 40, 4), le(f, 2, 4), le(f, 1, 4), le(f, 1, 2), le(f, 24, 2), le(f, 0, 4), le(f, 8, 4);
  le(f, 2834, 4), le(f, 2834, 4), le(f, 0, 4), le(f, 0, 4);
  f += std::string("\x00\x00\xff\xff\x00\x00\x00\x00", 8);  // blue, green, red per pixel; padded
  return f;
}

class ZorbelCupsTest : public CupsPrinterTest {
 protected:
  // The one page of the newest document the printer kept, once it has more than `before`.
  RasterPage printed_page(size_t before) {
    printer().wait_for_documents(before + 1);
    auto pages = read_pwg_raster(printer().documents().back());
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? RasterPage{} : pages.front();
  }

  // Non-white pixels of the page inside x0 <= x < x1, y0 <= y < y1.
  static size_t ink_in(const RasterPage& page, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    size_t count = 0;
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) count += rgb_at(page, x, y) != 0xFFFFFF;
    return count;
  }
};

TEST_F(ZorbelCupsTest, TheTestPagePrintsThroughCups) {
  size_t before = printer().documents().size();
  cups_test::Run run = run_program({ZORBEL_COMMAND, "testpage", "CUPS Office"},
                                   {{"WINPLATFORM_ROOT", root_}, {"CUPS_SERVER", cupsd().server()}});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  RasterPage page = printed_page(before);
  ASSERT_EQ(page.header.cupsWidth, 419u);
  ASSERT_EQ(page.header.cupsHeight, 595u);
  EXPECT_EQ(page.header.HWResolution[0], 72u);
  // The title across the top and the photograph below it; nothing goes to the spool folder.
  EXPECT_GT(ink_in(page, 0, 0, 419, 100), 100u);
  EXPECT_GT(ink_in(page, 100, 200, 319, 400), 20000u);
  EXPECT_FALSE(fs::exists(root_ + "/Spool/Color Test Print-0001"));
}

TEST_F(ZorbelCupsTest, TheCompanionPrintsTheCurrentBitmapThroughCups) {
  size_t before = printer().documents().size();
  HMODULE module = LoadLibraryW(platform::kernel::utf8_to_utf16(ZORBEL_PATH).c_str());
  ASSERT_NE(module, nullptr);
  auto init = reinterpret_cast<decltype(&kivInitKivMan)>(GetProcAddress(module, "kivInitKivMan"));
  auto exit = reinterpret_cast<decltype(&kivExitKivMan)>(GetProcAddress(module, "kivExitKivMan"));
  auto set_file = reinterpret_cast<decltype(&kivSetBmpFile)>(GetProcAddress(module, "kivSetBmpFile"));
  auto print = reinterpret_cast<decltype(&kivPrintBmp)>(GetProcAddress(module, "kivPrintBmp"));
  ASSERT_TRUE(init && exit && set_file && print);
  HKIVMAN manager = nullptr;
  ASSERT_EQ(init(u"Vendor", u"Model", u"AB", &manager), 0);
  std::ofstream(root_ + "/pic.bmp", std::ios::binary) << red_blue_bitmap();
  WORD id = 0;
  EXPECT_EQ(set_file(manager, platform::kernel::utf8_to_utf16(root_ + "/pic.bmp").c_str(), &id), 0);
  // The companion program inherits CUPS_SERVER and the platform root.
  EXPECT_EQ(print(manager, kPrinter, nullptr, 0, 0, 0), 0);
  exit(manager);
  FreeLibrary(module);

  RasterPage page = printed_page(before);
  ASSERT_EQ(page.header.cupsWidth, 419u);
  ASSERT_EQ(page.header.cupsHeight, 595u);
  // Fitted across the page and centred down: red on the left half, blue on the right.
  EXPECT_EQ(rgb_at(page, 419 / 4, 595 / 2), 0xFF0000u);
  EXPECT_EQ(rgb_at(page, 3 * 419 / 4, 595 / 2), 0x0000FFu);
  EXPECT_EQ(rgb_at(page, 419 / 2, 2), 0xFFFFFFu);
}

}  // namespace
}  // namespace cups_test
