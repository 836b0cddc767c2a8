// The platform's printers on CUPS queues: documents drawn through a printer context arrive at an
// IPP printer behind a private cupsd as PWG raster pages; aborted documents are canceled jobs that
// never reach it; queues and servers that are not there fail StartDocW.
#include "tests/cups/cups_printer_fixture.h"

#include <win/winerror.h>
#include <win/wingdi.h>
#include <win/winuser.h>

namespace cups_test {
namespace {

// Draws page n: a band of colour whose place and colour depend on n.
void draw_page(HDC dc, int n) {
  HBRUSH brush = CreateSolidBrush(n == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  RECT band{10, 20 * n, 110, 20 * n + 10};
  EXPECT_NE(FillRect(dc, &band, brush), 0);
  EXPECT_TRUE(DeleteObject(brush));
}

// A printer context on kPrinter with a document open whose first page has been handed over; null
// when any step fails.
HDC one_page_sent(const char16_t* document) {
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  if (!dc) return nullptr;
  DOCINFOW info{int(sizeof(DOCINFOW)), document, nullptr, nullptr, 0};
  bool sent = StartDocW(dc, &info) > 0 && StartPage(dc) > 0;
  if (sent) draw_page(dc, 1);
  if (sent && EndPage(dc) > 0) return dc;
  DeleteDC(dc);
  return nullptr;
}

TEST_F(CupsPrinterTest, ADocumentArrivesAsPwgRasterPages) {
  size_t before = printer().documents().size();
  HDC dc = printer_dc();
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Two pages");
  ASSERT_GT(StartDocW(dc, &info), 0);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_GT(StartPage(dc), 0);
    draw_page(dc, n);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  int job = cupsd().jobs(kQueue).back();
  ASSERT_EQ(cupsd().wait_for_job(job), Cupsd::JobEnd::completed) << cupsd().error_log();
  printer().wait_for_documents(before + 1);
  auto pages = read_pwg_raster(printer().documents().back());
  ASSERT_EQ(pages.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const RasterPage& page = pages[size_t(n - 1)];
    // A5 at 72 dots per inch: 419 x 595 pixels; the page size is the media's in points, rounded
    // down as CUPS does (148 x 210 mm: 419 x 595).
    EXPECT_EQ(page.header.cupsWidth, 419u);
    EXPECT_EQ(page.header.cupsHeight, 595u);
    EXPECT_EQ(page.header.HWResolution[0], 72u);
    EXPECT_EQ(page.header.HWResolution[1], 72u);
    EXPECT_EQ(page.header.PageSize[0], 419u);
    EXPECT_EQ(page.header.PageSize[1], 595u);
    EXPECT_EQ(page.header.cupsColorSpace, CUPS_CSPACE_SRGB);
    EXPECT_EQ(page.header.cupsBitsPerPixel, 24u);
    EXPECT_STREQ(page.header.cupsPageSizeName, "iso_a5_148x210mm");
    uint32_t band = n == 1 ? 0xFF0000 : 0x0000FF;
    EXPECT_EQ(rgb_at(page, 10, 20 * n), band);
    EXPECT_EQ(rgb_at(page, 109, 20 * n + 9), band);
    EXPECT_EQ(rgb_at(page, 110, 20 * n + 9), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(page, 10, 20 * n + 10), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(page, 10, 20 * (3 - n)), 0xFFFFFFu);  // the other page's band
    EXPECT_EQ(ink_pixels(page), 100u * 10u);
  }
}

TEST_F(CupsPrinterTest, AnAbortedDocumentIsACanceledJobThatNeverReachesThePrinter) {
  size_t received = printer().jobs_received();
  HDC dc = one_page_sent(u"Dropped");
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  int job = cupsd().jobs(kQueue).back();
  EXPECT_EQ(cupsd().wait_for_job(job), Cupsd::JobEnd::canceled);
  EXPECT_EQ(printer().jobs_received(), received);
}

// A document the server does not take in the end is a failed EndDoc with the reason, never a
// success: a scheduler that refuses requests as large as the document, and one that is gone by
// the time the document ends. The job is canceled and nothing reaches the printer.
TEST_F(CupsPrinterTest, ADocumentTheServerDoesNotTakeFailsEndDoc) {
  struct Case {
    const char* name;
    std::string configuration;
    bool killed;
  } cases[] = {
      {"refused as too large", "LimitRequestBody 1000", false},
      {"server gone", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cupsd other(folder(), {}, c.configuration);
    other.add_queue(kQueue, printer().uri(), {});
    use_server(other.server());
    size_t received = printer().jobs_received();
    HDC dc = one_page_sent(u"Not taken");  // the page is still on its way
    ASSERT_NE(dc, nullptr);
    if (c.killed) other.kill();
    SetLastError(0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_TRUE(DeleteDC(dc));
    if (!c.killed) {
      auto jobs = other.jobs(kQueue);
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(other.wait_for_job(jobs.back()), Cupsd::JobEnd::canceled);
    }
    EXPECT_EQ(printer().jobs_received(), received);
  }
  use_server(cupsd().server());
}

// Printers whose queue cannot take a job: StartDocW fails with the reason, and the context is
// left without a document.
TEST_F(CupsPrinterTest, AQueueThatCannotTakeTheJobFailsStartDoc) {
  cupsd().add_queue("closed", printer().uri(), {});
  ASSERT_EQ(cupsd().run({"cupsreject", "closed"}).status, 0);
  struct Case {
    const char* name;
    const char* queue;
    std::string server;
    DWORD error;
  } cases[] = {
      {"no such queue", "no-such-queue", cupsd().server(), ERROR_INVALID_PRINTER_NAME},
      {"rejecting jobs", "closed", cupsd().server(), ERROR_BUSY},
      {"no server", kQueue, "127.0.0.1:" + std::to_string(free_port()), ERROR_NOT_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_server(c.server);
    write_config(std::string("[Elsewhere]\npapers = A5\nresolutions = 72\ncups-queue = ") + c.queue + "\n");
    HDC dc = CreateDCW(nullptr, u"Elsewhere", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info = doc(u"Refused");
    SetLastError(0);
    EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document open
    EXPECT_TRUE(DeleteDC(dc));
  }
  use_server(cupsd().server());
}

}  // namespace
}  // namespace cups_test
