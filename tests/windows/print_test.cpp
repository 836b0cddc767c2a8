// The test page, the chart and a print job of the companion on a printer of Wine's PostScript
// driver, whose port Wine's spooler writes to a file of the test's folder. The printer is set up
// once per prefix (the prefix is shared by the run's Wine tests).
#include "tests/windows/wine_fixture.h"

#include <winspool.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

using wine_checks::read_file;
using wine_checks::fs::path;

constexpr const wchar_t* kPrinter = L"Wine Test Printer";
constexpr const wchar_t* kDriver = L"Wine Test PostScript";
constexpr const wchar_t* kPort = L"LPT1:";

// Wine's own conversions between its Windows paths and the Unix paths they stand for.
using UnixNameProc = char*(CDECL*)(LPCWSTR);
using DosNameProc = WCHAR*(CDECL*)(LPCSTR);

std::string unix_path(const path& windows) {
  auto convert =
      reinterpret_cast<UnixNameProc>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!convert) return {};
  char* name = convert(windows.wstring().c_str());
  std::string result = name ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

path windows_path(const std::string& unix_name) {
  auto convert =
      reinterpret_cast<DosNameProc>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
  if (!convert) return {};
  WCHAR* name = convert(unix_name.c_str());
  path result = name ? path(name) : path();
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

bool printer_installed() {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

// The driver's description file copied where the spooler keeps driver files, the driver and
// the printer added on the port.
void install_printer() {
  if (printer_installed()) return;
  WCHAR folder[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed));
  const path ppd = windows_path(WINE_TEST_PRINTER_PPD);
  ASSERT_FALSE(ppd.empty());
  wine_checks::fs::create_directories(folder);
  ASSERT_TRUE(CopyFileW(ppd.c_str(), (path(folder) / L"wine-test-printer.ppd").c_str(), FALSE));
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(kDriver);
  driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
  driver.pDataFile = const_cast<LPWSTR>(L"wine-test-printer.ppd");
  driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES));
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(kPrinter);
  info.pPortName = const_cast<LPWSTR>(kPort);
  info.pDriverName = const_cast<LPWSTR>(kDriver);
  info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(printer, nullptr) << GetLastError();
  ClosePrinter(printer);
}

class Printing : public wine_checks::WineStoreTest {
 protected:
  void SetUp() override {
    WineStoreTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(install_printer());
    // Wine's spooler copies each job to the Unix file its settings name for the port.
    output_ = work_ / L"printed.ps";
    const std::string target = unix_path(output_);
    ASSERT_FALSE(target.empty());
    WCHAR value[MAX_PATH * 4] = {};
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, target.c_str(), -1, value, MAX_PATH * 4), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, kPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((lstrlenW(value) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }

  // The document the spooler wrote; empty when nothing was printed.
  std::string printed() const { return read_file(output_); }

  // How often the text occurs in the document.
  static size_t count(const std::string& document, const std::string& text) {
    size_t n = 0;
    for (size_t at = document.find(text); at != std::string::npos; at = document.find(text, at + 1)) ++n;
    return n;
  }

  path output_;
};

TEST_F(Printing, TestPageWithTheBuiltInPhotographAndWithAFile) {
  ASSERT_EQ(kivPrintBmpEx(nullptr, kPrinter, nullptr, 0, 0), 0);
  std::string document = printed();
  EXPECT_EQ(count(document, "%%Title: Color Test Print"), 1u) << document.substr(0, 400);
  EXPECT_EQ(count(document, "%%Page: 1 1"), 1u);
  EXPECT_EQ(count(document, "%%Page: 2"), 0u);
  EXPECT_GE(count(document, "image"), 1u);  // the photograph as a picture, not only text
  const size_t builtin_size = document.size();

  wine_checks::fs::remove(output_);
  const std::wstring file =
      source(L"pic.bmp", wine_checks::rgb_bitmap(64, 32, [](int x, int) { return x < 32 ? 0xff0000u : 0x00ff00u; }));
  ASSERT_EQ(kivPrintBmpEx(file.c_str(), kPrinter, nullptr, 0, 1), 0);
  document = printed();
  EXPECT_EQ(count(document, "%%Page: 1 1"), 1u);
  EXPECT_NE(document.size(), builtin_size);
}

// Wine's PostScript driver sets each fill's colour as "r g b setrgbcolor" with two decimals, so
// every patch's colour shows in the document, once (to within the last decimal, which Wine does
// not always round to the nearest).
TEST_F(Printing, ChartOfPatches) {
  ASSERT_EQ(kivPrintRedColorPatchEx(kPrinter, nullptr, 0), 0);
  const std::string document = printed();
  EXPECT_EQ(count(document, "%%Title: Color Test Print"), 1u) << document.substr(0, 400);
  EXPECT_EQ(count(document, "%%Page: 1 1"), 1u);
  EXPECT_EQ(count(document, "%%Page: 2"), 0u);
  std::vector<std::array<double, 3>> fills;
  for (size_t end = document.find(" setrgbcolor"); end != std::string::npos;
       end = document.find(" setrgbcolor", end + 1)) {
    const size_t start = document.rfind('\n', end) + 1;
    std::array<double, 3> c{};
    if (std::sscanf(document.c_str() + start, "%lf %lf %lf", &c[0], &c[1], &c[2]) == 3) fills.push_back(c);
  }
  for (LONG index = 0; index < 169; ++index) {
    const COLORREF colour = kivGetRGBData(index);
    const double wanted[3] = {GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0};
    const auto matches = std::count_if(fills.begin(), fills.end(), [&](const std::array<double, 3>& c) {
      for (int k = 0; k < 3; ++k)
        if (std::abs(c[k] - wanted[k]) > 0.0101) return false;
      return true;
    });
    EXPECT_EQ(matches, 1) << "patch " << index;
  }
}

TEST_F(Printing, UnknownPrinterPrintsNothing) {
  EXPECT_EQ(kivPrintBmpEx(nullptr, L"No Such Printer", nullptr, 0, 0), -29001);
  EXPECT_EQ(kivPrintRedColorPatchEx(L"No Such Printer", nullptr, 0), 1);
  EXPECT_FALSE(wine_checks::fs::exists(output_));
}

// The companion program, started by the DLL from its own folder, prints the current bitmap and,
// for a print manager, the chart.
TEST_F(Printing, CompanionPrintsTheCurrentBitmapAndTheChart) {
  add(L"pic.bmp", wine_checks::rgb_bitmap(40, 20, [](int, int) { return 0x0000ffu; }));
  ASSERT_EQ(kivPrintBmp(manager_, kPrinter, nullptr, 0, 0, 60), 0);
  std::string document = printed();
  EXPECT_EQ(count(document, "%%Title: Watermark Print"), 1u) << document.substr(0, 400);
  EXPECT_EQ(count(document, "%%Page: 1 1"), 1u);

  wine_checks::fs::remove(output_);
  HPRINTMAN print = nullptr;
  ASSERT_EQ(kivInitPrintMan(1, &print), 0);
  EXPECT_EQ(kivPrintData(1, print, kPrinter, nullptr, 0, 0), 0);
  kivExitPrintMan(1, print);
  document = printed();
  EXPECT_EQ(count(document, "%%Title: Color Patch Print"), 1u) << document.substr(0, 400);
  EXPECT_EQ(count(document, "%%Page: 1 1"), 1u);
}

}  // namespace
