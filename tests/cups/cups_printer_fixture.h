// A fixture for printing through the platform's printers to CUPS: one private print system for
// the whole suite (a system bus, an IPP printer, a cupsd whose queue kQueue goes to that printer,
// CUPS_SERVER naming it) and, for each test, its own platform root whose printers.conf names the
// printer kPrinter on that queue: A5 at 72 dots per inch (419 x 595 pixels), so pages are small.
#pragma once

#include "tests/cups/print_system.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/wingdi.h>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace cups_test {

inline constexpr const char* kQueue = "office";
inline constexpr const char16_t* kPrinter = u"CUPS Office";

class CupsPrinterTest : public platform::testing::PlatformRootTest {
 protected:
  struct System {
    TempFolder folder;
    SystemBus bus{folder.path()};
    IppPrinter printer{bus, folder.path(), "office"};
    Cupsd cupsd{folder.path()};
  };

  static void SetUpTestSuite() {
    try {
      system_ = std::make_unique<System>();
      // The IPP Everywhere model takes PWG raster straight through to a printer that accepts it.
      system_->cupsd.add_queue(kQueue, system_->printer.uri(), {});
      use_server(system_->cupsd.server());
    } catch (const std::exception& e) {
      system_.reset();
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    system_.reset();
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }

  void SetUp() override {
    ASSERT_NE(system_, nullptr) << "the print system did not start: " << start_error_;
    PlatformRootTest::SetUp();
    write_config("[CUPS Office]\npapers = A5\nresolutions = 72\ncups-queue = office\n");
  }

  // The server libcups talks to from now on (it keeps the one it read first otherwise).
  static void use_server(const std::string& server) {
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
  }

  void write_config(const std::string& text) { std::ofstream(root_ + "/printers.conf") << text; }

  static const std::filesystem::path& folder() { return system_->folder.path(); }
  static IppPrinter& printer() { return system_->printer; }
  static Cupsd& cupsd() { return system_->cupsd; }
  static HDC printer_dc() { return CreateDCW(nullptr, kPrinter, nullptr, nullptr); }
  static DOCINFOW doc(const char16_t* name) { return DOCINFOW{int(sizeof(DOCINFOW)), name, nullptr, nullptr, 0}; }

  // 0xRRGGBB of an sRGB 8-bit page's pixel.
  static uint32_t rgb_at(const RasterPage& page, unsigned x, unsigned y) {
    const uint8_t* p = &page.pixels[size_t(y) * page.header.cupsBytesPerLine + size_t(x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // How many pixels of an sRGB 8-bit page are not white.
  static size_t ink_pixels(const RasterPage& page) {
    size_t count = 0;
    for (unsigned y = 0; y < page.header.cupsHeight; ++y)
      for (unsigned x = 0; x < page.header.cupsWidth; ++x) count += rgb_at(page, x, y) != 0xFFFFFF;
    return count;
  }

  static inline std::unique_ptr<System> system_;
  static inline std::string start_error_;
};

}  // namespace cups_test
