// The printers of the platform and the page a device-mode record chooses.
//
// One printer is built in: "PNG Printer", reporting A4, Letter, Legal, A3, A5, Executive and
// Tabloid at 600, 300 and 150 dots per inch, with A4 at 600 dots per inch as its default. More
// printers are named in the plain text file printers.conf in the platform root:
//
//   # comments start with '#' or ';'
//   [Office Laser]
//   papers = A4, Letter, A5          (the first is the default)
//   resolutions = 600, 300, 1200x600 (dots per inch, "X" or "XxY"; the first is the default)
//
// A section names a printer; it counts only with at least one known paper and one resolution
// from 72 to 2400 dots per inch (unknown names and values are passed over). A section named like
// the built-in printer takes its place. A printer prints into the spool folder (spool.cpp), or,
// with "cups-queue = NAME", to that CUPS queue (cups_target.cpp); such a section without papers
// or resolutions reports the built-in printer's.
// The file is read afresh for every printer context; only its first 64 KiB are read, and a file
// that is not a regular file is not read at all.
//
// Page set-up: the paper and the resolution that the device-mode record asks for (only fields
// that dmFields marks and that lie inside dmSize) when the printer reports them, else the
// printer's defaults. dmPrintQuality gives the resolution across and dmYResolution the one
// down; with only one of them, the other is taken equal to it; a negative quality (a DMRES_
// value) asks for the default. Custom paper lengths and widths are not offered: the page is
// always a whole paper. Landscape turns the paper and the resolution with it. The page covers
// the whole paper; its size in pixels is the paper's size times the resolution, rounded down.
#include "platform/gdi/printer.h"

#include "platform/kernel/paths.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gdi {
namespace {

constexpr PaperSize kPapers[] = {
    {DMPAPER_A4, "A4", 210000, 297000},
    {DMPAPER_LETTER, "Letter", 215900, 279400},
    {DMPAPER_LEGAL, "Legal", 215900, 355600},
    {DMPAPER_A3, "A3", 297000, 420000},
    {DMPAPER_A5, "A5", 148000, 210000},
    {DMPAPER_EXECUTIVE, "Executive", 184150, 266700},
    {DMPAPER_TABLOID, "Tabloid", 279400, 431800},
};

constexpr size_t kConfigLimit = 64 * 1024;
constexpr int kMinDpi = 72, kMaxDpi = 2400;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Items of a list separated by commas or white space.
std::vector<std::string_view> items(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ',' || std::isspace(static_cast<unsigned char>(s[i])))) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ',' && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<int> dpi_value(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < kMinDpi || v > kMaxDpi) return std::nullopt;
  return v;
}

std::optional<Resolution> resolution_value(std::string_view s) {
  size_t x = s.find_first_of("xX");
  if (x == std::string_view::npos) {
    auto v = dpi_value(s);
    if (!v) return std::nullopt;
    return Resolution{*v, *v};
  }
  auto a = dpi_value(s.substr(0, x)), b = dpi_value(s.substr(x + 1));
  if (!a || !b) return std::nullopt;
  return Resolution{*a, *b};
}

PrinterInfo built_in_printer() {
  PrinterInfo p;
  p.name = kBuiltInPrinterName;
  for (const PaperSize& paper : kPapers) p.papers.push_back(paper.id);
  p.resolutions = {{600, 600}, {300, 300}, {150, 150}};
  return p;
}

// The configuration file's text, or nothing when there is none that may be read.
std::string read_config() {
  std::string path = platform::kernel::platform_root() + "/printers.conf";
  // Non-blocking, so that a pipe planted under the name cannot hold the caller.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(kConfigLimit);
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    text.resize(got);
  }
  close(fd);
  return text;
}

std::vector<PrinterInfo> configured_printers() {
  std::vector<PrinterInfo> out;
  std::optional<PrinterInfo> current;
  auto finish = [&] {
    // A printer on a CUPS queue that lists no papers or resolutions reports the built-in ones.
    if (current && !current->cups_queue.empty()) {
      PrinterInfo built_in = built_in_printer();
      if (current->papers.empty()) current->papers = built_in.papers;
      if (current->resolutions.empty()) current->resolutions = built_in.resolutions;
    }
    if (current && !current->papers.empty() && !current->resolutions.empty()) out.push_back(std::move(*current));
    current.reset();
  };
  std::string text = read_config();
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      finish();
      std::string_view name = trim(line.substr(1, line.size() - 2));
      if (!name.empty()) current = PrinterInfo{std::string(name), {}, {}, {}};
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq)), value = line.substr(eq + 1);
    if (same_name(key, "papers")) {
      for (std::string_view item : items(value))
        if (const PaperSize* p = paper_by_name(item);
            p && std::find(current->papers.begin(), current->papers.end(), p->id) == current->papers.end())
          current->papers.push_back(p->id);
    } else if (same_name(key, "cups-queue")) {
      current->cups_queue = std::string(trim(value));
    } else if (same_name(key, "resolutions")) {
      for (std::string_view item : items(value))
        if (auto r = resolution_value(item))
          if (std::find(current->resolutions.begin(), current->resolutions.end(), *r) == current->resolutions.end())
            current->resolutions.push_back(*r);
    }
  }
  finish();
  return out;
}

// Whether the record holds the field at `offset` of `size` bytes and marks it in dmFields.
bool asks(const DEVMODEW& dm, DWORD flag, size_t offset, size_t size) {
  return (dm.dmFields & flag) && offset + size <= dm.dmSize;
}

int pixels(int um, int dpi) { return int(int64_t(um) * dpi / 25400); }

}  // namespace

const PaperSize* paper_by_id(short id) {
  for (const PaperSize& p : kPapers)
    if (p.id == id) return &p;
  return nullptr;
}

const PaperSize* paper_by_name(std::string_view name) {
  for (const PaperSize& p : kPapers)
    if (same_name(p.name, name)) return &p;
  return nullptr;
}

std::optional<PrinterInfo> find_printer(std::string_view name) {
  for (PrinterInfo& p : configured_printers())
    if (same_name(p.name, name)) return std::move(p);
  if (same_name(name, kBuiltInPrinterName)) return built_in_printer();
  return std::nullopt;
}

PageSetup page_setup(const PrinterInfo& printer, const DEVMODEW* dm) {
  PageSetup s;
  s.paper = paper_by_id(printer.papers.front());
  s.dpi = printer.resolutions.front();
  // A record too short to hold its own field mask asks for nothing.
  if (dm && dm->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    if (asks(*dm, DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), sizeof(short)) &&
        std::find(printer.papers.begin(), printer.papers.end(), dm->dmPaperSize) != printer.papers.end())
      s.paper = paper_by_id(dm->dmPaperSize);
    s.landscape = asks(*dm, DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), sizeof(short)) &&
                  dm->dmOrientation == DMORIENT_LANDSCAPE;
    int x = 0, y = 0;
    bool quality = asks(*dm, DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), sizeof(short));
    if (quality) x = dm->dmPrintQuality;
    if (asks(*dm, DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), sizeof(short))) y = dm->dmYResolution;
    if (x > 0 || y > 0) {
      Resolution want{x > 0 ? x : y, y > 0 ? y : x};
      if (quality && x < 0) want = s.dpi;  // a DMRES_ level
      if (std::find(printer.resolutions.begin(), printer.resolutions.end(), want) != printer.resolutions.end())
        s.dpi = want;
    }
  }
  int w = pixels(s.paper->width_um, s.dpi.x), h = pixels(s.paper->height_um, s.dpi.y);
  s.width = w, s.height = h;
  if (s.landscape) {
    s.width = pixels(s.paper->height_um, s.dpi.y);
    s.height = pixels(s.paper->width_um, s.dpi.x);
    s.dpi = {s.dpi.y, s.dpi.x};
  }
  return s;
}

}  // namespace gdi
