// Printers: which printers exist and what they report, how a device-mode record chooses a page
// from that, the job of a printer context, and the small interface behind which a printer takes
// finished pages.
#pragma once

#include <win/windef.h>
#include <win/wingdi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gdi {

// A paper the printers know, by its device-mode number and its name in the configuration.
struct PaperSize {
  short id;
  const char* name;
  int width_um, height_um;  // portrait, micrometres
};

const PaperSize* paper_by_id(short id);
const PaperSize* paper_by_name(std::string_view name);  // ASCII letters in any case

struct Resolution {
  int x = 0, y = 0;  // dots per inch
  bool operator==(const Resolution&) const = default;
};

// What a printer reports; the first paper and the first resolution are its defaults.
struct PrinterInfo {
  std::string name;  // UTF-8
  std::vector<short> papers;
  std::vector<Resolution> resolutions;
  std::string cups_queue;  // the CUPS queue the printer prints to; empty: the spool folder
};

// The name of the printer that is present without any configuration.
inline constexpr const char* kBuiltInPrinterName = "PNG Printer";

// The printer of that name (ASCII letters compare in any case): from the configuration file
// below the platform root first, else the built-in printer. Read afresh on every call.
std::optional<PrinterInfo> find_printer(std::string_view name);

// The page a device-mode record asks of a printer (null: the defaults).
struct PageSetup {
  const PaperSize* paper = nullptr;
  bool landscape = false;
  Resolution dpi;   // along the page's own x and y
  int width = 0;    // pixels along the page's x
  int height = 0;
};

PageSetup page_setup(const PrinterInfo& printer, const DEVMODEW* dm);

// A finished page: top-down rows of blue, green, red bytes.
struct PageImage {
  const uint8_t* rows = nullptr;
  ptrdiff_t stride = 0;
  int width = 0, height = 0;
  Resolution dpi;
};

// Where a printer's documents go. begin() opens a document, page() takes each finished page in
// order, end() makes the document visible as a whole; abort() drops whatever was taken. After a
// failed call the document is dropped and only abort() (which does nothing then) may follow.
// Each call sets the last error when it fails.
class PrintTarget {
 public:
  virtual ~PrintTarget() = default;
  virtual bool begin(std::u16string_view document) = 0;
  virtual bool page(const PageImage& page) = 0;
  virtual bool end() = 0;
  virtual void abort() = 0;
};

// The built-in target: each document becomes a folder of PNG pages below the platform root.
std::unique_ptr<PrintTarget> make_spool_target();

// A printer on a CUPS queue: each document becomes a job of PWG raster pages on the queue of that
// name, at the server CUPS's own settings choose. Null where the platform is built without CUPS.
std::unique_ptr<PrintTarget> make_cups_target(const std::string& queue);

// The job of one printer context. Its calls are made with the object table's lock held.
class PrintSession {
 public:
  PrintSession(PrinterInfo printer, PageSetup setup) : printer_(std::move(printer)), setup_(setup) {}
  ~PrintSession();  // an open document is aborted, an open page deleted
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;

  const PageSetup& setup() const { return setup_; }

  int start_doc(const DOCINFOW& info);
  int start_page(HDC dc, HGDIOBJ& surface);
  int end_page(HGDIOBJ& surface);
  int end_doc();
  int abort_doc(HGDIOBJ& surface);

 private:
  void drop_page(HGDIOBJ& surface);

  PrinterInfo printer_;
  PageSetup setup_;
  std::unique_ptr<PrintTarget> target_;  // the open document
  bool failed_ = false;                  // a page of the open document could not be taken
  HGDIOBJ page_ = nullptr;               // the open page's bitmap
};

}  // namespace gdi
