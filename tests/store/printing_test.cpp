// The test page and the colour-patch chart, printed on the embedded printer and read back from
// the spool folder; the chart's geometry and colours; the label font; failures that leave
// nothing printed.
#include "tests/store/drawing_fixture.h"

#include "store/printing/colour_chart.h"

#include "platform/testing/faults.h"

#include <win/winuser.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using platform::testing::FaultScope;
using zorbel::testing::Page;
using zorbel::testing::read_page;
using zorbel::testing::rgb_bitmap;

// A5 at 100 dots per inch: 582 x 826 pixels, 148 x 210 millimetres, 99 pixels per inch by the
// library's reckoning. The title's Arial has a cell of 99 / 5 = 19 pixels, the height the
// graphics layer gives a one-line title.
constexpr const char* kPrinters = "[Proof]\npapers = A5\nresolutions = 100\n";
constexpr int kPageW = 582, kPageH = 826, kTitle = 19;

class Printing : public zorbel::testing::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    std::ofstream(root_ + "/printers.conf") << kPrinters;
  }

  // The documents in the spool folder, by folder name.
  std::set<std::string> documents() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ + "/Spool", ec)) out.insert(e.path().filename().string());
    return out;
  }

  // The one page of the one document printed; fails the test otherwise.
  Page only_page() const {
    Page page;
    auto docs = documents();
    EXPECT_EQ(docs, (std::set<std::string>{"Color Test Print-0001"}));
    if (docs.size() != 1) return page;
    fs::path folder = fs::path(root_) / "Spool" / *docs.begin();
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"page-0001.png"}));
    return read_page((folder / "page-0001.png").string());
  }

  void clear_spool() { fs::remove_all(root_ + "/Spool"); }
};

TEST_F(Printing, TestPageWithTheBuiltInPhotograph) {
  // Fitted: 640 x 542 into 582 x (826 - 4 x 19) keeps its proportions at 582 x 492, centred
  // between two title heights from the top and from the bottom.
  ASSERT_EQ(kivPrintBmpEx(nullptr, u"Proof", nullptr, 0, 0), 0);
  Page fitted = only_page();
  ASSERT_EQ(fitted.width, kPageW);
  ASSERT_EQ(fitted.height, kPageH);
  EXPECT_EQ(fitted.inked(kTitle, kPageH), (std::vector<int>{0, 38 + (750 - 492) / 2, 582, 492}));
  // The title is dark ink at the top left, within its line.
  std::vector<int> title = fitted.inked(0, kTitle);
  EXPECT_LT(title[0], 5);
  EXPECT_GT(title[2], 50);
  EXPECT_LT(title[2], 200);
  // At physical size the photograph's 72 pixels per inch make it 880 pixels wide: cut at the
  // page's right edge, 745 high.
  clear_spool();
  ASSERT_EQ(kivPrintBmpEx(nullptr, u"Proof", nullptr, 0, 1), 0);
  EXPECT_EQ(only_page().inked(kTitle, kPageH), (std::vector<int>{0, 38 + (750 - 745) / 2, 582, 745}));
  // The fourth argument changes nothing.
  clear_spool();
  ASSERT_EQ(kivPrintBmpEx(nullptr, u"Proof", nullptr, 0xBEEF, 0), 0);
  EXPECT_EQ(only_page().rgb, fitted.rgb);
}

TEST_F(Printing, TestPageWithABitmapFile) {
  auto path = write_file("red.bmp", rgb_bitmap(100, 50, [](int, int) { return 0xff0000u; }).bytes());
  ASSERT_EQ(kivPrintBmpEx(path.c_str(), u"proof", nullptr, 0, 0), 0);
  Page page = only_page();
  // 100 x 50 fitted: 50 x (582 x 99 / 100) / 99 is just below 291 in double precision.
  EXPECT_EQ(page.inked(kTitle, kPageH), (std::vector<int>{0, 38 + (750 - 290) / 2, 582, 290}));
  EXPECT_EQ(page.at(291, 400), 0xff0000u);
}

TEST_F(Printing, TestPageFailuresPrintNothing) {
  auto text = write_file("notes.bmp", "Shopping list: leeks, carrots, beans.\n");
  struct Case {
    const char* name;
    const char* fault;
    const char16_t* device;
    const std::u16string* path;
    LONG code, message;
  } cases[] = {
      {"no such printer", nullptr, u"No Such Printer", nullptr, -29001, 0},
      {"not a bitmap", nullptr, u"Proof", &text, -30005, 11},
      {"document not started", "StartDocW", u"Proof", nullptr, -30004, 0},
      {"page not started", "StartPage", u"Proof", nullptr, -30002, 0},
      {"page not ended", "EndPage", u"Proof", nullptr, -30001, 0},
      {"document not ended", "EndDoc", u"Proof", nullptr, -30003, 0},
      {"built-in image not found", "FindResourceW", u"Proof", nullptr, -30008, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every call of the function fails (the title's string is looked up as a resource too).
    std::unique_ptr<FaultScope> fault(c.fault ? new FaultScope(c.fault, 1, -1) : nullptr);
    EXPECT_EQ(kivPrintBmpEx(c.path ? c.path->c_str() : nullptr, c.device, nullptr, 0, 0), c.code);
    EXPECT_EQ(kivGetErrorMesID(), c.message);
    EXPECT_TRUE(documents().empty());
  }
}

TEST_F(Printing, ChartGeometryAndColours) {
  zorbel::ChartGeometry g = zorbel::chart_geometry(952, 901);
  EXPECT_EQ((std::vector<LONG>{g.mx, g.my, g.s, g.gx, g.gy, g.d, g.e, g.left, g.top}),
            (std::vector<LONG>{40, 39, 37, 2, 23, 1, 15, 222, 60}));
  EXPECT_EQ(g.patch(12, 12).right, 727);
  RECT label = g.label(1, 2);
  EXPECT_EQ((std::vector<LONG>{label.left, label.top, label.right, label.bottom}),
            (std::vector<LONG>{222 + 2 * 39, 60 + 60 + 38, 222 + 2 * 39 + 37, 60 + 60 + 38 + 15}));
  struct Case {
    LONG index;
    COLORREF colour;
  } cases[] = {{0, 0x0000FF},    {12, 0x0060FF},  {13, 0x0800FF},         {168, 0x6060FF},
               {169, 0x6800FF}, {-1, 0x00F8FF}, {-14, 0xF8F8FF}};
  for (const Case& c : cases) EXPECT_EQ(kivGetRGBData(c.index), c.colour) << c.index;
}

TEST_F(Printing, ChartPrintedWithItsPatchesAndLabels) {
  ASSERT_EQ(kivPrintRedColorPatchEx(u"Proof", nullptr, 0), 0);
  Page page = only_page();
  ASSERT_EQ(page.width, kPageW);
  zorbel::ChartGeometry g = zorbel::chart_geometry(kPageW, kPageH);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) {
      SCOPED_TRACE(std::to_string(13 * i + j));
      RECT p = g.patch(i, j);
      COLORREF c = kivGetRGBData(13 * i + j);
      uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      // The whole square, and nothing beside it.
      EXPECT_EQ(page.at(p.left, p.top), rgb);
      EXPECT_EQ(page.at(p.right - 1, p.bottom - 1), rgb);
      EXPECT_EQ(page.at(p.right, p.top), 0xffffffu);
      EXPECT_EQ(page.at(p.left, p.top - 1), 0xffffffu);
      // The label is dark ink inside its box, below the patch.
      RECT l = g.label(i, j);
      std::vector<int> ink = page.inked(l.top, l.bottom);
      bool inside = false;
      for (int y = l.top; y < l.bottom; ++y)
        for (int x = l.left; x < l.right; ++x) inside |= (page.at(x, y) >> 16) < 96;
      EXPECT_TRUE(inside);
    }
  // The value argument changes nothing.
  clear_spool();
  ASSERT_EQ(kivPrintRedColorPatchEx(u"Proof", nullptr, 7), 0);
  EXPECT_EQ(only_page().rgb, page.rgb);
}

TEST_F(Printing, ChartFailuresPrintNothing) {
  struct Case {
    const char* name;
    const char* fault;
    int nth, count;
    const char16_t* device;
  } cases[] = {
      {"no such printer", nullptr, 0, 0, u"No Such Printer"},
      {"document not started", "StartDocW", 1, 1, u"Proof"},
      {"page not ended", "EndPage", 1, 1, u"Proof"},
      {"document not ended", "EndDoc", 1, 1, u"Proof"},
      {"the fiftieth brush", "CreateSolidBrush", 50, 1, u"Proof"},
      {"no font at all", "CreateFontIndirectW", 1, -1, u"Proof"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FaultScope> fault(c.fault ? new FaultScope(c.fault, c.nth, c.count) : nullptr);
    EXPECT_EQ(kivPrintRedColorPatchEx(c.device, nullptr, 0), 1);
    EXPECT_TRUE(documents().empty());
  }
  EXPECT_EQ(kivGetErrorMesID(), 0);
}

TEST_F(Printing, LabelFontFitsAndLeavesTheSelectionAlone) {
  zorbel::testing::Canvas canvas(400, 400);
  HDC dc = canvas.dc();
  HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  auto height_of_999 = [dc](HFONT font) {
    HGDIOBJ previous = SelectObject(dc, font);
    RECT r{0, 0, 1000, 1000};
    DrawTextW(dc, u"999", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, previous);
    return r.bottom - r.top;
  };
  struct Case {
    const char* name;
    RECT box;
    bool fits;
  } cases[] = {
      {"roomy: the 200-pixel cell", {0, 0, 400, 300}, true},
      {"a chart label", {10, 20, 47, 35}, true},
      {"too small for any candidate", {0, 0, 30, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HFONT font = FitLabelFont(dc, &c.box);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
    LOGFONTW description{};
    ASSERT_EQ(GetObjectW(font, sizeof description, &description), int(sizeof description));  // alive
    if (c.fits) {
      EXPECT_LE(height_of_999(font), c.box.bottom - c.box.top);
    }
    if (c.box.bottom == 300) {
      EXPECT_EQ(description.lfHeight, 200);
    }
    DeleteObject(font);
  }
}

}  // namespace
