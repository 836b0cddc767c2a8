#include "cups_filter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include <cups/cups.h>
#include <cups/raster.h>

#include <zorbel_listing.h>

#include "platform/text/unicode.h"
#include "program_support.h"

namespace pdfrip {

namespace {

using riprender::BandFormat;
using riprender::whole_number;

// The resolutions the printer offers (see the PPD file).
constexpr int kResolutions[] = {300, 600, 1200};

// The longest watermark text taken from a job; longer texts are cut.
constexpr size_t kMaxWatermarkBytes = 256;

void message(const char* level, const std::string& text) {
  // One line per message, as the print system reads them: line ends inside become spaces.
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s: %s\n", level, line.c_str());
}

// The "*DefaultKEY: VALUE" lines of a PPD file (its first MiB).
std::map<std::string, std::string> ppd_defaults(const std::string& path) {
  std::map<std::string, std::string> out;
  if (path.empty()) return out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  size_t read = 0;
  while (read < (1u << 20) && std::getline(in, line)) {
    read += line.size() + 1;
    if (line.rfind("*Default", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(8, colon - 8), value = line.substr(colon + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (!key.empty()) out.emplace(key, value);
  }
  return out;
}

// The value of a "*KEY: "VALUE"" line of a PPD file, without its quotes; "" when absent.
std::string ppd_keyword(const std::string& path, const std::string& key) {
  if (path.empty()) return "";
  std::ifstream in(path, std::ios::binary);
  std::string line;
  const std::string prefix = "*" + key + ":";
  size_t read = 0;
  while (read < (1u << 20) && std::getline(in, line)) {
    read += line.size() + 1;
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    const size_t open = value.find('"'), close = value.rfind('"');
    if (open == std::string::npos || close <= open) return "";
    return value.substr(open + 1, close - open - 1);
  }
  return "";
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::optional<bool> boolean(const std::string& text) {
  const std::string t = lower(text);
  if (t == "true" || t == "yes" || t == "on" || t == "1") return true;
  if (t == "false" || t == "no" || t == "off" || t == "0") return false;
  return std::nullopt;
}

// "600", "600dpi" or "600x600dpi" (both ways the same).
std::optional<int> resolution(const std::string& text) {
  std::string t = lower(text);
  if (t.size() > 3 && t.compare(t.size() - 3, 3, "dpi") == 0) t.resize(t.size() - 3);
  const size_t x = t.find('x');
  int across = 0, down = 0;
  if (x == std::string::npos) {
    if (!whole_number(t, 1, 100000, across)) return std::nullopt;
    down = across;
  } else if (!whole_number(t.substr(0, x), 1, 100000, across) || !whole_number(t.substr(x + 1), 1, 100000, down)) {
    return std::nullopt;
  }
  if (across != down) return std::nullopt;
  for (int r : kResolutions)
    if (r == across) return r;
  return std::nullopt;
}

// A paper by its PWG name ("iso_a4_210x297mm"), its common name ("A4", "letter") or its PPD
// name; a list such as "A4,tray-1" is looked through in order.
pwg_media_t* paper(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(start, comma - start);
    if (!part.empty()) {
      if (pwg_media_t* m = pwgMediaForPWG(part.c_str())) return m;
      if (pwg_media_t* m = pwgMediaForLegacy(part.c_str())) return m;
      if (pwg_media_t* m = pwgMediaForPPD(part.c_str())) return m;
    }
    start = comma + 1;
  }
  return nullptr;
}

std::optional<BandFormat> colour_model(const std::string& text) {
  const std::string t = lower(text);
  if (t == "bilevel" || t == "bi-level" || t == "black") return BandFormat::Mono;
  if (t == "gray" || t == "grey" || t == "grayscale" || t == "monochrome") return BandFormat::Grey;
  if (t == "rgb" || t == "color" || t == "colour" || t == "auto") return BandFormat::Rgb;
  return std::nullopt;
}

const char* raster_type(BandFormat f) {
  switch (f) {
    case BandFormat::Mono: return "black_1";
    case BandFormat::Grey: return "sgray_8";
    default: return "srgb_8";
  }
}

// A picture file named by a job: a plain name in the printer's watermark folder, read through no
// link. Jobs come from any user, so a job may not name a file elsewhere on the print server.
std::optional<std::string> watermark_file(const std::string& folder, const std::string& name, std::string& why) {
  if (folder.empty()) return why = "the printer has no watermark folder", std::nullopt;
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return why = "a watermark is named by its file name in the printer's watermark folder", std::nullopt;
  const std::string path = folder + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return why = "cannot read the watermark " + name, std::nullopt;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return why = "the watermark " + name + " is not a file", std::nullopt;
  return path;
}

// The path of the bitmap `id` in the user-side library's store of `printer`, asked of the
// library itself.
std::optional<std::string> store_bitmap(const std::string& printer, int id, std::string& why) {
  const std::string library = riprender::beside_program("libzorbel.so");
  void* zorbel = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!zorbel) return why = "cannot load " + library, std::nullopt;
  struct Closer {
    void* handle;
    ~Closer() { dlclose(handle); }
  } closer{zorbel};
  auto init = reinterpret_cast<decltype(&kivInitKivMan)>(dlsym(zorbel, "kivInitKivMan"));
  auto exit = reinterpret_cast<decltype(&kivExitKivMan)>(dlsym(zorbel, "kivExitKivMan"));
  auto select = reinterpret_cast<decltype(&kivSetBmpID)>(dlsym(zorbel, "kivSetBmpID"));
  auto path_of = reinterpret_cast<decltype(&zorbelGetBmpPath)>(dlsym(zorbel, "zorbelGetBmpPath"));
  if (!init || !exit || !select || !path_of) return why = library + " lacks the store's calls", std::nullopt;
  const std::u16string second = platform::text::utf8_to_utf16(printer);
  HKIVMAN manager = nullptr;
  if (init(u"Zorbel", second.c_str(), u"ZORB", &manager) != 0) return why = "cannot open the store", std::nullopt;
  WCHAR path[1024] = {};
  const LONG selected = select(manager, DWORD(id));
  const LONG found = selected == 0 ? path_of(manager, path, DWORD(std::size(path))) : selected;
  exit(manager);
  if (found != 0 || !path[0])
    return why = "the store of " + printer + " has no bitmap " + std::to_string(id), std::nullopt;
  return platform::text::utf16_to_utf8(path);
}

// Pages as PWG raster on standard output, opened with the first page: a job that fails before
// it sends nothing to the printer.
class RasterOut {
 public:
  RasterOut(pwg_media_t* media, const char* type, int dpi) : media_(media), type_(type), dpi_(dpi) {}
  ~RasterOut() {
    if (raster_) cupsRasterClose(raster_);
  }

  // The page's size in pixels, as the raster header gives it for the paper.
  bool page_size(unsigned& width, unsigned& height) const {
    cups_page_header2_t h;
    if (!cupsRasterInitPWGHeader(&h, media_, type_, dpi_, dpi_, "one-sided", "normal")) return false;
    width = h.cupsWidth, height = h.cupsHeight;
    return true;
  }

  bool begin(uint32_t width, uint32_t height, std::string& error) {
    if (!raster_ && !(raster_ = cupsRasterOpen(STDOUT_FILENO, CUPS_RASTER_WRITE_PWG)))
      return error = "cannot write the raster", false;
    if (!cupsRasterInitPWGHeader(&header_, media_, type_, dpi_, dpi_, "one-sided", "normal"))
      return error = std::string("no raster header: ") + cupsLastErrorString(), false;
    if (header_.cupsWidth != width || header_.cupsHeight != height)
      return error = "the page is not the paper's size", false;
    if (!cupsRasterWriteHeader2(raster_, &header_)) return error = "cannot write the raster", false;
    row_.assign(header_.cupsBytesPerLine, 0);
    rows_left_ = height;
    mono_ = header_.cupsBitsPerPixel == 1;
    return true;
  }

  // Rows in the renderer's layout: on 1-bit pages a set bit is white there, black in the raster.
  bool rows(const uint8_t* first, ptrdiff_t stride, uint32_t count) {
    const size_t bytes = row_.size();
    const unsigned spare = unsigned(bytes * 8 - header_.cupsWidth);
    for (uint32_t y = 0; y < count; ++y) {
      const uint8_t* row = first + ptrdiff_t(y) * stride;
      if (mono_) {
        for (size_t i = 0; i < bytes; ++i) row_[i] = uint8_t(~row[i]);
        row_[bytes - 1] &= uint8_t(0xFF << spare);  // the bits past the last pixel stay white
      } else {
        std::memcpy(row_.data(), row, bytes);
      }
      if (cupsRasterWritePixels(raster_, row_.data(), unsigned(bytes)) != bytes) return false;
    }
    rows_left_ -= std::min(rows_left_, count);
    return true;
  }

  bool page_done() const { return rows_left_ == 0; }

 private:
  pwg_media_t* media_;
  const char* type_;
  int dpi_;
  cups_raster_t* raster_ = nullptr;
  cups_page_header2_t header_{};
  std::vector<uint8_t> row_;
  uint32_t rows_left_ = 0;
  bool mono_ = false;
};

// Standard input into a file of our own, since the document is read by seeking.
std::optional<std::string> spool_input(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/pdfrip-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return error = "cannot make a temporary file", std::nullopt;
  char buffer[65536];
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || ::write(fd, buffer, size_t(n)) != n) {
      ::close(fd);
      ::unlink(name.c_str());
      return error = "cannot take the document", std::nullopt;
    }
    total += size_t(n);
  }
  ::close(fd);
  if (total == 0) {
    ::unlink(name.c_str());
    return error = "the job holds no document", std::nullopt;
  }
  return name;
}

}  // namespace

bool called_as_cups_filter(int argc, char** argv) {
  const char* type = std::getenv("CONTENT_TYPE");
  int job = 0, copies = 0;
  return (argc == 6 || argc == 7) && type && *type && whole_number(argv[1], 1, 0x7FFFFFFF, job) &&
         whole_number(argv[4], 1, 0x7FFFFFFF, copies);
}

FilterJob filter_job(const std::string& options, const std::string& ppd_path, std::vector<std::string>& warnings) {
  FilterJob f;
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  const std::map<std::string, std::string> defaults = ppd_defaults(ppd_path);
  auto from_job = [&](const char* name) -> std::optional<std::string> {
    if (const char* v = cupsGetOption(name, count, parsed)) return std::string(v);
    return std::nullopt;
  };
  auto from_ppd = [&](const char* name) -> std::optional<std::string> {
    auto it = defaults.find(name);
    if (it == defaults.end()) return std::nullopt;
    return it->second;
  };
  // Each setting: the job's value when it is good, else the printer's default when that is good,
  // else ours. A bad value is named once with what is taken instead.
  auto take = [&](const char* name, auto parse, auto fallback, auto& out) {
    for (auto source : {from_job(name), from_ppd(name)}) {
      if (!source) continue;
      if (auto v = parse(*source)) {
        out = *v;
        return;
      }
      warnings.push_back("ignoring " + std::string(name) + "=" + *source);
    }
    out = fallback;
  };
  auto number = [](int low, int high) {
    return [=](const std::string& t) -> std::optional<int> {
      int v = 0;
      if (!whole_number(t, low, high, v)) return std::nullopt;
      return v;
    };
  };
  auto real = [](double low, double high) {
    return [=](const std::string& t) -> std::optional<double> {
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      if (t.empty() || *end || !(v >= low && v <= high)) return std::nullopt;
      return v;
    };
  };
  auto merge = [](const std::string& t) -> std::optional<std::string> {
    const std::string v = lower(t);
    if (v == "overlay" || v == "blend" || v == "underlay") return v;
    return std::nullopt;
  };

  JobOptions& job = f.job;
  Stamps& s = job.stamps;
  ModuleSettings& m = job.settings;

  // Colour: the PPD's colour model when the job names it, else the job's colour mode (which the
  // print system also fills in from the printer's default), else the printer's default model.
  std::optional<BandFormat> format;
  for (auto [value, name] :
       {std::pair{from_job("ColorModel"), "ColorModel"}, std::pair{from_job("print-color-mode"), "print-color-mode"},
        std::pair{from_ppd("ColorModel"), "ColorModel"}}) {
    if (!value || format) continue;
    if (!(format = colour_model(*value))) warnings.push_back("ignoring " + std::string(name) + "=" + *value);
  }
  job.format = format.value_or(BandFormat::Rgb);
  f.raster_type = raster_type(job.format);

  std::optional<int> dpi;
  for (auto [value, name] : {std::pair{from_job("Resolution"), "Resolution"},
                             std::pair{from_job("printer-resolution"), "printer-resolution"},
                             std::pair{from_ppd("Resolution"), "Resolution"}}) {
    if (!value || dpi) continue;
    if (!(dpi = resolution(*value))) warnings.push_back("ignoring " + std::string(name) + "=" + *value);
  }
  job.resolution = dpi.value_or(600);

  pwg_media_t* media = nullptr;
  for (auto [value, name] : {std::pair{from_job("media"), "media"}, std::pair{from_job("PageSize"), "PageSize"},
                             std::pair{from_ppd("PageSize"), "PageSize"}}) {
    if (!value || media) continue;
    if (!(media = paper(*value))) warnings.push_back("ignoring " + std::string(name) + "=" + *value);
  }
  if (!media) media = pwgMediaForPWG("iso_a4_210x297mm");
  f.media = media->pwg;

  if (auto ranges = from_job("page-ranges")) {
    if (!parse_page_list(*ranges, job.pages)) {
      warnings.push_back("ignoring page-ranges=" + *ranges);
      job.pages.clear();
    }
  }
  if (auto text = from_job("watermark-text")) {
    std::string t = *text;
    if (t.size() > kMaxWatermarkBytes) {
      warnings.push_back("the watermark text is cut to " + std::to_string(kMaxWatermarkBytes) + " bytes");
      t.resize(kMaxWatermarkBytes);
      while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
      if (!t.empty() && static_cast<unsigned char>(t.back()) >= 0xC0) t.pop_back();
    }
    s.watermark = t;
  }
  take("watermark-angle", real(-360, 360), 45.0, s.watermark_angle);
  take("watermark-merge", merge, std::string("blend"), s.watermark_merge);
  take("date-stamp", boolean, false, s.date);
  take("bitmap-watermark-id", number(1, 65535), 1, f.bitmap_id);
  if (auto bitmap = from_job("bitmap-watermark")) {
    if (lower(*bitmap) == "store") {
      f.bitmap_from_store = true;
    } else if (!bitmap->empty() && lower(*bitmap) != "none") {
      std::string why;
      const std::string folder = ppd_keyword(ppd_path, "MorvaneWatermarkFolder");
      if (auto path = watermark_file(folder, *bitmap, why)) s.bitmap = *path;
      else warnings.push_back("ignoring bitmap-watermark=" + *bitmap + ": " + why);
    }
  }
  take("bitmap-watermark-merge", merge, std::string("blend"), s.bitmap_merge);
  take("thin-lines", boolean, false, m.thin_lines);
  take("embolden-text", number(0, 72), 0, m.embolden_points);
  take("brightness", number(-100, 100), 0, m.brightness);
  take("contrast", number(-100, 100), 0, m.contrast);
  cupsFreeOptions(count, parsed);
  return f;
}

int run_cups_filter(int argc, char** argv) {
  const std::string printer = std::getenv("PRINTER") && *std::getenv("PRINTER") ? std::getenv("PRINTER") : argv[0];
  const char* ppd = std::getenv("PPD");
  // PWG raster is all this filter writes; a queue that wants another format has the wrong driver.
  const char* final_type = std::getenv("FINAL_CONTENT_TYPE");
  if (final_type && *final_type && std::strcmp(final_type, "image/pwg-raster") != 0 &&
      std::strncmp(final_type, "printer/", 8) != 0) {
    message("ERROR", std::string("this filter writes image/pwg-raster, not ") + final_type);
    return 1;
  }
  std::vector<std::string> warnings;
  FilterJob f = filter_job(argv[5], ppd ? ppd : "", warnings);
  for (const std::string& w : warnings) message("WARNING", w);
  riprender::whole_number(argv[4], 1, 0x7FFFFFFF, f.copies);

  JobOptions& job = f.job;
  std::string error;
  if (f.bitmap_from_store) {
    // The store lies below the platform root the printer's PPD names (the print system hands its
    // filters no environment of the administrator's).
    const std::string root = ppd_keyword(ppd ? ppd : "", "MorvanePlatformRoot");
    if (!root.empty()) setenv("WINPLATFORM_ROOT", root.c_str(), 1);
    std::string why;
    if (auto path = store_bitmap(printer, f.bitmap_id, why)) job.stamps.bitmap = *path;
    else message("WARNING", "ignoring bitmap-watermark=store: " + why);
  }
  if (job.stamps.date) job.stamps.date_text = printed_now();

  std::string spooled;
  if (argc == 7) {
    job.input = argv[6];
  } else if (auto file = spool_input(error)) {
    job.input = spooled = *file;
  } else {
    message("ERROR", error);
    return 1;
  }
  struct Remove {
    const std::string& path;
    ~Remove() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } remove{spooled};

  pwg_media_t* media = pwgMediaForPWG(f.media.c_str());
  RasterOut out(media, f.raster_type.c_str(), job.resolution);
  unsigned width = 0, height = 0;
  if (!out.page_size(width, height)) {
    message("ERROR", "no raster header for " + f.media);
    return 1;
  }
  job.sheet = Sheet{int(width), int(height)};
  job.copies = f.copies;
  job.skip_missing_pages = true;  // as page-ranges past the end are taken by printers
  job.module_path = riprender::beside_program("libmorvane.so");
  job.dither_path = riprender::beside_program("libdither.so");
  int printed = 0;
  job.sink.begin = [&](int page, uint32_t w, uint32_t h, std::string& why) {
    message("INFO", "Printing page " + std::to_string(page));
    return out.begin(w, h, why);
  };
  job.sink.rows = [&](const uint8_t* first, ptrdiff_t stride, uint32_t count) {
    if (!out.rows(first, stride, count)) return false;
    if (out.page_done()) {
      std::fprintf(stderr, "PAGE: %d 1\n", ++printed);
      std::fflush(stderr);
    }
    return true;
  };
  // The document's own warnings are for whoever looks into the log, not for the user's queue.
  job.warn = [](int page, const std::string& w) {
    message("DEBUG", page > 0 ? "page " + std::to_string(page) + ": " + w : w);
  };
  message("INFO", std::string("Rendering on ") + f.media + " at " + std::to_string(job.resolution) + " dpi as " +
                      f.raster_type);
  JobResult result = run_job(job);
  if (result.outcome != JobOutcome::Done) {
    message("ERROR", result.message);
    return 1;
  }
  message("INFO", "Ready to print");
  return 0;
}

}  // namespace pdfrip
