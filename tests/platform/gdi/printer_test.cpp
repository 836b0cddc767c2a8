// Display and printer device contexts: printers from the configuration and the built-in one,
// page set-up from device-mode records, and documents printed into the spool folder as PNG
// pages, complete or not at all.
#include "gdi_fixture.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include "platform/testing/faults.h"

#include <win/winerror.h>

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A printer with small pages, so that documents print fast: A5 at 72 dots per inch is 419 x 595.
constexpr const char* kConfig =
    "# test printers\n"
    "[Small Proof]\n"
    "papers = A5, A4, Bogus\n"
    "resolutions = 72, 9999, 144x72\n"
    "\n"
    "; no resolution it may use: not a printer\n"
    "[Broken]\n"
    "papers = A4\n"
    "resolutions = 10\n";

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];  // 0xRRGGBB
  }
};

Picture read_png(const fs::path& path) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path;
    return pic;
  }
  image.format = PNG_FORMAT_RGB;
  pic.width = int(image.width), pic.height = int(image.height);
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) ADD_FAILURE() << "cannot decode " << path;
  return pic;
}

class PrinterTest : public platform::testing::PlatformRootTest {
 protected:
  void write_config(const std::string& text) { std::ofstream(root_ + "/printers.conf") << text; }

  // Every name in the spool folder, hidden ones included, with the files of each folder.
  std::set<std::string> spooled() const {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_ + "/Spool", ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      out.insert(fs::relative(it->path(), root_ + "/Spool").string());
    return out;
  }

  static HDC printer(const char16_t* name, const DEVMODEW* dm = nullptr) { return CreateDCW(nullptr, name, nullptr, dm); }
};

DOCINFOW doc(const char16_t* name) { return DOCINFOW{int(sizeof(DOCINFOW)), name, nullptr, nullptr, 0}; }

DEVMODEW devmode(DWORD fields, short paper, short orientation, short quality, short y_resolution = 0) {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = fields;
  dm.dmPaperSize = paper;
  dm.dmOrientation = orientation;
  dm.dmPrintQuality = quality;
  dm.dmYResolution = y_resolution;
  return dm;
}

TEST_F(PrinterTest, TheDisplayReportsItsCapabilitiesAndHasNoSurface) {
  for (HDC dc : {CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr), CreateDCW(u"display", u"\\\\.\\DISPLAY1", nullptr, nullptr),
                 CreateDCW(nullptr, u"DISPLAY", nullptr, nullptr)}) {
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 0);  // not a printer
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    EXPECT_EQ(StartDocW(dc, nullptr), SP_ERROR);
    // A memory context compatible with the display draws.
    HDC memory = CreateCompatibleDC(dc);
    EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 1920);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(PrinterTest, BitmapsAreNotSelectedIntoDeviceContexts) {
  BitmapInfo256 info = dib_info(2, 2, 24);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC paper = printer(u"PNG Printer");
  for (HDC dc : {display, paper}) {
    SetLastError(0);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_TRUE(DeleteObject(bitmap));  // nobody holds it
  EXPECT_TRUE(DeleteDC(display));
  EXPECT_TRUE(DeleteDC(paper));
}

TEST_F(PrinterTest, NamesThatNameNoPrinterFail) {
  write_config(kConfig);
  struct {
    const char16_t *driver, *device;
    DWORD error;
  } cases[] = {
      {nullptr, u"No Such Printer", ERROR_INVALID_PRINTER_NAME},
      {u"WINSPOOL", u"Broken", ERROR_INVALID_PRINTER_NAME},  // named, but reports no usable resolution
      {nullptr, u"", ERROR_INVALID_PRINTER_NAME},
      {nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {u"SOMEDRIVER", u"PNG Printer", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateDCW(c.driver, c.device, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  for (const char16_t* name : {u"PNG Printer", u"png printer", u"Small Proof", u"SMALL PROOF"}) {
    HDC dc = CreateDCW(u"winspool", name, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(PrinterTest, DeviceCapabilitiesFollowTheDeviceModeRecord) {
  write_config(kConfig);
  const DWORD all = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
  struct Case {
    const char* what;
    const char16_t* printer;
    bool with_record;
    DEVMODEW dm;
    int horzres, vertres, dpi_x, dpi_y, horzsize, vertsize;
  } cases[] = {
      {"default A4 at 600", u"PNG Printer", false, {}, 4960, 7015, 600, 600, 210, 297},
      {"A4 at 300", u"PNG Printer", true, devmode(all, DMPAPER_A4, DMORIENT_PORTRAIT, 300), 2480, 3507, 300, 300, 210, 297},
      {"Letter at 600", u"PNG Printer", true, devmode(all, DMPAPER_LETTER, DMORIENT_PORTRAIT, 600), 5100, 6600, 600, 600, 216, 279},
      {"Letter at 300", u"PNG Printer", true, devmode(all, DMPAPER_LETTER, 0, 300), 2550, 3300, 300, 300, 216, 279},
      {"A4 landscape", u"PNG Printer", true, devmode(all, DMPAPER_A4, DMORIENT_LANDSCAPE, 600), 7015, 4960, 600, 600, 297, 210},
      {"Letter landscape at 300", u"PNG Printer", true, devmode(all, DMPAPER_LETTER, DMORIENT_LANDSCAPE, 300), 3300, 2550, 300, 300, 279, 216},
      // Fields not marked in dmFields are not read.
      {"unmarked fields", u"PNG Printer", true, devmode(DM_COPIES, DMPAPER_LETTER, DMORIENT_LANDSCAPE, 300), 4960, 7015, 600, 600, 210, 297},
      // What the printer does not report falls back to its defaults.
      {"unreported resolution", u"PNG Printer", true, devmode(all, DMPAPER_LETTER, 0, 1200), 5100, 6600, 600, 600, 216, 279},
      {"unreported paper", u"PNG Printer", true, devmode(all, 200, 0, 300), 2480, 3507, 300, 300, 210, 297},
      {"a DMRES_ level", u"PNG Printer", true, devmode(all, DMPAPER_A4, 0, DMRES_HIGH), 4960, 7015, 600, 600, 210, 297},
      {"y resolution alone", u"PNG Printer", true, devmode(DM_YRESOLUTION, 0, 0, 0, 150), 1240, 1753, 150, 150, 210, 297},
      // A configured printer: its first paper and resolution are its defaults.
      {"configured default", u"Small Proof", false, {}, 419, 595, 72, 72, 148, 210},
      {"configured pair", u"Small Proof", true, devmode(all | DM_YRESOLUTION, DMPAPER_A4, 0, 144, 72), 1190, 841, 144, 72, 210, 297},
      {"configured pair, landscape", u"Small Proof", true, devmode(all | DM_YRESOLUTION, DMPAPER_A4, DMORIENT_LANDSCAPE, 144, 72), 841, 1190, 72, 144, 297, 210},
      {"configured, Letter not reported", u"Small Proof", true, devmode(all, DMPAPER_LETTER, 0, 72), 419, 595, 72, 72, 148, 210},
  };
  for (const Case& c : cases) {
    HDC dc = printer(c.printer, c.with_record ? &c.dm : nullptr);
    ASSERT_NE(dc, nullptr) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzres) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertres) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.horzres) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.vertres) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi_x) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi_y) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horzsize) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.vertsize) << c.what;
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(PrinterTest, ARecordReadsOnlyTheFieldsItsSizeHolds) {
  DEVMODEW dm = devmode(DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION, DMPAPER_LETTER, 0, 300, 300);
  dm.dmSize = offsetof(DEVMODEW, dmPrintQuality);  // holds the paper, not the resolution
  HDC dc = printer(u"PNG Printer", &dm);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);  // Letter at the default 600
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_TRUE(DeleteDC(dc));
  dm.dmSize = offsetof(DEVMODEW, dmFields);  // holds not even its own field mask
  dc = printer(u"PNG Printer", &dm);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
  EXPECT_TRUE(DeleteDC(dc));
}

// Draws page `n` (1, 2): a band of colour across the top and a 2 x 2 picture doubled below it.
void draw_page(HDC dc, int n) {
  HBRUSH brush = CreateSolidBrush(n == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  RECT band{10, 20, 110, 30};
  EXPECT_NE(FillRect(dc, &band, brush), 0);
  EXPECT_TRUE(DeleteObject(brush));
  // Bottom-up 24-bit rows, each padded to 8 bytes: bottom row green, black; top row white, n.
  const uint8_t bits[16] = {0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, uint8_t(n), uint8_t(n), uint8_t(n), 0, 0};
  BitmapInfo256 info = dib_info(2, 2, 24);
  EXPECT_EQ(StretchDIBits(dc, 50, 100, 4, 4, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                          SRCCOPY),
            2);
}

TEST_F(PrinterTest, ADocumentArrivesAsOnePngFilePerPage) {
  write_config(kConfig);
  HDC dc = printer(u"Small Proof");
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Two pages");
  EXPECT_GT(StartDocW(dc, &info), 0);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_GT(StartPage(dc), 0);
    draw_page(dc, n);
    ASSERT_GT(EndPage(dc), 0);
  }
  // Nothing is visible until the document ends.
  for (const std::string& name : spooled()) EXPECT_EQ(name[0], '.') << name;
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(spooled(), (std::set<std::string>{"Two pages-0001", "Two pages-0001/page-0001.png",
                                              "Two pages-0001/page-0002.png"}));
  for (int n = 1; n <= 2; ++n) {
    Picture page = read_png(root_ + "/Spool/Two pages-0001/page-000" + std::to_string(n) + ".png");
    ASSERT_EQ(page.width, 419);
    ASSERT_EQ(page.height, 595);
    uint32_t band = n == 1 ? 0xFF0000 : 0x0000FF;
    EXPECT_EQ(page.at(10, 20), band);
    EXPECT_EQ(page.at(109, 29), band);
    EXPECT_EQ(page.at(110, 29), 0xFFFFFFu);  // right and bottom edges excluded
    EXPECT_EQ(page.at(109, 30), 0xFFFFFFu);
    EXPECT_EQ(page.at(9, 20), 0xFFFFFFu);
    // The picture's top row (white, n) over its bottom row (green, black), each pixel 2 x 2.
    EXPECT_EQ(page.at(50, 100), 0xFFFFFFu);
    EXPECT_EQ(page.at(53, 101), uint32_t(n) * 0x010101);
    EXPECT_EQ(page.at(51, 103), 0x00FF00u);
    EXPECT_EQ(page.at(52, 102), 0u);
    EXPECT_EQ(page.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(page.at(418, 594), 0xFFFFFFu);
  }
  // The same name again takes the next number; names are made safe for a folder.
  info = doc(u"../Two pages");
  EXPECT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(fs::exists(root_ + "/Spool/_Two pages-0001/page-0001.png"));
  info = doc(u"Two pages");
  EXPECT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(EndDoc(dc), 0);  // no pages: an empty document
  EXPECT_TRUE(fs::is_directory(root_ + "/Spool/Two pages-0002"));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterTest, TheBuiltInPrinterWritesItsResolutionIntoThePages) {
  DEVMODEW dm = devmode(DM_PRINTQUALITY, 0, 0, 150);
  HDC dc = printer(u"PNG Printer", &dm);
  DOCINFOW info = doc(u"");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  fs::path file = root_ + "/Spool/Document-0001/page-0001.png";
  Picture page = read_png(file);
  EXPECT_EQ(page.width, 1240);
  EXPECT_EQ(page.height, 1753);
  FILE* f = fopen(file.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pi = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, pi);
  EXPECT_EQ(png_get_x_pixels_per_meter(png, pi), 5906u);  // 150 / 0.0254
  EXPECT_EQ(png_get_bit_depth(png, pi), 8);
  EXPECT_EQ(png_get_color_type(png, pi), PNG_COLOR_TYPE_RGB);
  png_destroy_read_struct(&png, &pi, nullptr);
  fclose(f);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterTest, AbortedAndFailedDocumentsLeaveNothing) {
  write_config(kConfig);
  HDC dc = printer(u"Small Proof");
  DOCINFOW info = doc(u"Gone");
  // Aborted after a finished page, with the second one open.
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_FALSE(spooled().empty());
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(spooled(), std::set<std::string>{});
  RECT r{0, 0, 1, 1};
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(FillRect(dc, &r, brush), 0);  // the page went with the document

  // The second page's file cannot be written to the end: that page fails, and with it the
  // document; nothing of it stays.
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  {
    platform::testing::FaultScope fault("SpoolWrite", 2);
    SetLastError(0);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(fault.failed(), 1);
  }
  EXPECT_EQ(spooled(), std::set<std::string>{});
  EXPECT_EQ(StartPage(dc), SP_ERROR);  // the document is lost
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(spooled(), std::set<std::string>{});
  // The context prints again afterwards.
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_NE(FillRect(dc, &r, brush), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(spooled(), (std::set<std::string>{"Gone-0001", "Gone-0001/page-0001.png"}));

  // A context deleted with its document open takes the document with it.
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(spooled(), (std::set<std::string>{"Gone-0001", "Gone-0001/page-0001.png"}));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(PrinterTest, CallsOutOfOrderFailAndChangeNothing) {
  write_config(kConfig);
  HDC dc = printer(u"Small Proof");
  DOCINFOW info = doc(u"Order");
  auto out_of_order = [](int result) { return result == SP_ERROR && GetLastError() == DWORD(ERROR_INVALID_FUNCTION); };
  EXPECT_TRUE(out_of_order(StartPage(dc)));
  EXPECT_TRUE(out_of_order(EndPage(dc)));
  EXPECT_TRUE(out_of_order(EndDoc(dc)));
  EXPECT_TRUE(out_of_order(AbortDoc(dc)));
  DOCINFOW short_record = info;
  short_record.cbSize = 20;
  EXPECT_EQ(StartDocW(dc, &short_record), SP_ERROR);
  DOCINFOW to_file = info;
  to_file.lpszOutput = u"/tmp/out.prn";
  EXPECT_EQ(StartDocW(dc, &to_file), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));

  ASSERT_GT(StartDocW(dc, &info), 0);
  EXPECT_TRUE(out_of_order(StartDocW(dc, &info)));
  EXPECT_TRUE(out_of_order(EndPage(dc)));
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(out_of_order(StartPage(dc)));
  EXPECT_TRUE(out_of_order(EndDoc(dc)));  // the page is still open, and still drawn on
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  RECT r{0, 0, 2, 2};
  EXPECT_NE(FillRect(dc, &r, brush), 0);
  // A saved state neither keeps the page from going nor brings back what was there before.
  EXPECT_EQ(SaveDC(dc), 1);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_NE(FillRect(dc, &r, brush), 0);  // onto the second page
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(read_png(root_ + "/Spool/Order-0001/page-0002.png").at(1, 1), 0u);
  EXPECT_TRUE(DeleteObject(brush));

  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(StartDocW(memory, &info), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(EndDoc(memory), SP_ERROR);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterTest, APlantedConfigurationThatIsNoFileIsPassedOver) {
  ASSERT_EQ(mkfifo((root_ + "/printers.conf").c_str(), 0600), 0);
  HDC dc = printer(u"PNG Printer");  // would wait forever on the pipe if it were opened to read
  EXPECT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
