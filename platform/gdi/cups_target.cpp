// The target of a printer that names a CUPS queue: each document becomes one job on that queue,
// its pages sent as one PWG raster document (sRGB, 8 bits a channel, the page's size and
// resolution), row by row as the pages finish, so a document is never held whole.
//
// The server is CUPS's own choice (CUPS_SERVER, client.conf, the local scheduler). begin()
// creates the job and starts its document; end() finishes the document and succeeds only when the
// server took it; abort() cancels the job over a second connection (the first one is in the middle
// of sending the document) and then drops the first without finishing the document, so nothing of
// it is printed. A failed call cancels the job the same way.
#include "platform/gdi/printer.h"

#include "platform/text/unicode.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <cups/cups.h>
#include <cups/raster.h>

#include <vector>

namespace gdi {
namespace {

constexpr int kConnectTimeoutMs = 30000;

http_t* connect_server() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
}

// The platform's error for CUPS's last one.
DWORD last_cups_error() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND: return ERROR_INVALID_PRINTER_NAME;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED: return ERROR_ACCESS_DENIED;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return ERROR_NOT_READY;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY: return ERROR_BUSY;
    default: return ERROR_WRITE_FAULT;
  }
}

class CupsTarget final : public PrintTarget {
 public:
  explicit CupsTarget(std::string queue) : queue_(std::move(queue)) {}
  ~CupsTarget() override { abort(); }

  bool begin(std::u16string_view document) override {
    http_ = connect_server();
    if (!http_) return fail(ERROR_NOT_READY);
    // Creating a job on a queue that is not there fails with no status that says so: look first.
    cups_dest_t* dest = cupsGetNamedDest(http_, queue_.c_str(), nullptr);
    if (!dest) {
      ipp_status_t status = cupsLastError();
      return fail(status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL
                      ? last_cups_error()
                      : ERROR_INVALID_PRINTER_NAME);
    }
    cupsFreeDests(1, dest);
    std::string title = platform::text::utf16_to_utf8(document);
    if (title.empty()) title = "Document";
    job_ = cupsCreateJob(http_, queue_.c_str(), title.c_str(), 0, nullptr);
    if (job_ <= 0) return fail(last_cups_error());
    if (cupsStartDocument(http_, queue_.c_str(), job_, title.c_str(), "image/pwg-raster", 1) != HTTP_STATUS_CONTINUE)
      return fail(last_cups_error());
    raster_ = cupsRasterOpenIO(write_request, this, CUPS_RASTER_WRITE_PWG);
    if (!raster_) return fail(ERROR_WRITE_FAULT);
    return true;
  }

  bool page(const PageImage& page) override {
    if (!raster_) return fail(ERROR_INVALID_FUNCTION);
    cups_page_header2_t header;
    if (!page_header(page, header) || !cupsRasterWriteHeader2(raster_, &header)) return fail(ERROR_WRITE_FAULT);
    std::vector<uint8_t> row(header.cupsBytesPerLine);
    for (int y = 0; y < page.height; ++y) {
      const uint8_t* bgr = page.rows + ptrdiff_t(y) * page.stride;
      for (int x = 0; x < page.width; ++x) {
        row[3 * x] = bgr[3 * x + 2];
        row[3 * x + 1] = bgr[3 * x + 1];
        row[3 * x + 2] = bgr[3 * x];
      }
      if (cupsRasterWritePixels(raster_, row.data(), unsigned(row.size())) != row.size())
        return fail(ERROR_WRITE_FAULT);
    }
    return true;
  }

  bool end() override {
    if (!raster_) return fail(ERROR_INVALID_FUNCTION);
    cupsRasterClose(raster_);  // writes what it still holds
    raster_ = nullptr;
    if (sending_failed_) return fail(ERROR_WRITE_FAULT);
    // The server's answer to the whole document: a refused job is a failed document.
    if (cupsFinishDocument(http_, queue_.c_str()) > IPP_STATUS_OK_CONFLICTING) return fail(last_cups_error());
    httpClose(http_);
    http_ = nullptr;
    job_ = 0;
    return true;
  }

  void abort() override {
    if (raster_) {
      sending_failed_ = true;  // what the raster stream still holds goes nowhere
      cupsRasterClose(raster_);
      raster_ = nullptr;
    }
    if (job_ > 0) {
      if (http_t* other = connect_server()) {
        cupsCancelJob2(other, queue_.c_str(), job_, 0);
        httpClose(other);
      }
      job_ = 0;
    }
    if (http_) httpClose(http_);
    http_ = nullptr;
  }

 private:
  // The raster stream's bytes go out as the document's request data.
  static ssize_t write_request(void* context, unsigned char* data, size_t size) {
    auto* self = static_cast<CupsTarget*>(context);
    if (self->sending_failed_) return -1;
    if (cupsWriteRequestData(self->http_, reinterpret_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE) {
      self->sending_failed_ = true;
      return -1;
    }
    return ssize_t(size);
  }

  // An sRGB 8-bit page of exactly the image's pixels. The media is the one the pixels' size names
  // (A5 at 72 dots per inch is 419 x 595 pixels, 147.8 x 209.9 mm: A5), and the page size in
  // points is that media's, as CUPS gives it.
  static bool page_header(const PageImage& page, cups_page_header2_t& header) {
    if (page.width <= 0 || page.height <= 0 || page.dpi.x <= 0 || page.dpi.y <= 0) return false;
    int width_hmm = int(int64_t(page.width) * 2540 / page.dpi.x);  // hundredths of millimetres
    int height_hmm = int(int64_t(page.height) * 2540 / page.dpi.y);
    pwg_media_t* media = pwgMediaForSize(width_hmm, height_hmm);
    if (!media || !cupsRasterInitPWGHeader(&header, media, "srgb_8", page.dpi.x, page.dpi.y, "one-sided", "normal"))
      return false;
    header.cupsWidth = unsigned(page.width);
    header.cupsHeight = unsigned(page.height);
    header.cupsBytesPerLine = unsigned(page.width) * 3;
    return true;
  }

  bool fail(DWORD code) {
    abort();
    SetLastError(code);
    return false;
  }

  std::string queue_;
  http_t* http_ = nullptr;
  int job_ = 0;
  cups_raster_t* raster_ = nullptr;
  bool sending_failed_ = false;
};

}  // namespace

std::unique_ptr<PrintTarget> make_cups_target(const std::string& queue) { return std::make_unique<CupsTarget>(queue); }

}  // namespace gdi
