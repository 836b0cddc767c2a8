// pdfrip: renders the pages of a PDF document through the raster module band by band, as the
// printer driver draws them, into PNG or raw PBM/PGM/PPM files; started by the print system as
// a filter, into PWG raster (cups_filter.h).
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "cups_filter.h"
#include "page_job.h"
#include "program_support.h"

namespace {

using namespace pdfrip;
using riprender::beside_program;
using riprender::peak_megabytes;
using riprender::whole_number;

// These match the exit statuses the usage text promises.
constexpr int kExitRenderFailed = 1, kExitUsage = 2;

const char kUsage[] =
    "usage: pdfrip DOCUMENT.pdf -o OUT [options]\n"
    "\n"
    "Renders the pages of a PDF document through the raster module band by band and writes each\n"
    "page as a PNG or a raw PBM, PGM or PPM file.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT         page-%d.png: one file per page, %d the page number (%% for a %);\n"
    "                           a plain name for one page; - for every page as one PNM stream on\n"
    "                           standard output\n"
    "      --output-format FMT  png or pnm (default: by the name's extension, .png, .pbm, .pgm,\n"
    "                           .ppm or .pnm; png otherwise)\n"
    "      --png-compression C  fast (the default) or small\n"
    "  -f, --format FORMAT      band format: mono (1-bit), grey (8-bit) or rgb (24-bit; default)\n"
    "  -r, --resolution DPI     device resolution in dots per inch (36 to 4800; default 300)\n"
    "  -b, --band-height ROWS   rows per band (default 128), or \"page\" for one band per page\n"
    "      --pages LIST         the pages to render, as 1-3,7 (default: all)\n"
    "      --password-file FILE the password of an encrypted document, the file's first line\n"
    "                           (or the environment variable PDFRIP_PASSWORD)\n"
    "\n"
    "stamps, on every page:\n"
    "      --watermark TEXT     a line of text across the page's centre\n"
    "      --watermark-angle DEG, --watermark-size POINTS, --watermark-font NAME,\n"
    "      --watermark-colour #RRGGBB, --watermark-merge overlay|blend|underlay (default blend)\n"
    "      --date               the date, the time and the page number along the foot of the page\n"
    "      --bitmap-watermark FILE  a picture centred on the page\n"
    "      --bitmap-scale PERCENT, --bitmap-lighten PERCENT, --bitmap-merge overlay|blend|underlay\n"
    "\n"
    "the module's settings:\n"
    "      --thin-lines         widen one-pixel lines by the resolution\n"
    "      --embolden POINTS    embolden text of at most this size\n"
    "      --lift-black         lift pure image black (rgb only)\n"
    "      --brightness N, --contrast N   from -100 to 100\n"
    "\n"
    "      --module FILE        the raster module (default: libmorvane.so beside this program)\n"
    "      --dither FILE        the dither module (default: libdither.so beside this program)\n"
    "  -q, --quiet              no progress, no warnings and no summary\n"
    "      --summary            a summary line per page even when standard error is no terminal\n"
    "  -h, --help               this text\n"
    "\n"
    "Exit status: 0 on success, 2 for a usage error or a document that cannot be read, 1 when a\n"
    "page fails. No file is left unless every page was rendered (standard output cannot be taken\n"
    "back: there the exit status tells).\n";

// output_format stays unset unless given, so main can fall back to the output name's extension.
struct CommandLine {
  JobOptions job;
  std::optional<riprender::OutputFormat> output_format;
  std::string password_file;
  bool quiet = false, help = false, summary = false;
};

// Returns false so that callers can write return usage_error(...) in one statement.
bool usage_error(const std::string& message) {
  std::fprintf(stderr, "pdfrip: %s (try --help)\n", message.c_str());
  return false;
}

bool real_number(const std::string& text, double low, double high, double& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Empty text and trailing characters ("45deg") are refused. The negated range test also refuses
  // NaN, and it refuses infinities because they fall outside any finite range.
  if (text.empty() || *end != '\0' || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

bool merge_mode(const std::string& text) { return text == "overlay" || text == "blend" || text == "underlay"; }

bool parse_command_line(int argc, char** argv, CommandLine& cl) {
  JobOptions& job = cl.job;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // The lambdas capture by reference, so value is filled by option_value and read by the checks
    // below for this argument.
    auto takes_value = [&](const char* long_name, const char* short_name) {
      return riprender::option_value(argc, argv, i, long_name, short_name, value);
    };
    auto number = [&](int low, int high, int& out) {
      if (!whole_number(value, low, high, out))
        throw arg + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    auto real = [&](double low, double high, double& out) {
      if (!real_number(value, low, high, out))
        throw arg + " must be a number from " + std::to_string(int(low)) + " to " + std::to_string(int(high));
    };
    auto merge = [&](std::string& out) {
      if (!merge_mode(value)) throw arg + " must be overlay, blend or underlay";
      out = value;
    };
    // Every throw in this block has to be a std::string. A bare string literal would be a const
    // char*, would not be caught here, and would escape parsing, which is why the "more than one
    // document" message is wrapped. The first bad argument ends parsing.
    try {
      if (arg == "-h" || arg == "--help") cl.help = true;
      else if (arg == "-q" || arg == "--quiet") cl.quiet = true;
      else if (arg == "--summary") cl.summary = true;
      else if (arg == "--date") job.stamps.date = true;
      else if (arg == "--thin-lines") job.settings.thin_lines = true;
      else if (arg == "--lift-black") job.settings.lift_black = true;
      else if (takes_value("--output", "-o")) job.output = value;
      else if (takes_value("--module", nullptr)) job.module_path = value;
      else if (takes_value("--dither", nullptr)) job.dither_path = value;
      else if (takes_value("--password-file", nullptr)) cl.password_file = value;
      else if (takes_value("--output-format", nullptr)) {
        // The assignment inside the test keeps the parsed format and checks it in one step.
        if (!(cl.output_format = riprender::parse_output_format(value)))
          throw "unknown output format \"" + value + "\" (png or pnm)";
      } else if (takes_value("--png-compression", nullptr)) {
        if (value == "fast") job.png_compression = riprender::PngCompression::Fast;
        else if (value == "small") job.png_compression = riprender::PngCompression::Small;
        else throw "unknown PNG compression \"" + value + "\" (fast or small)";
      } else if (takes_value("--format", "-f")) {
        std::optional<riprender::BandFormat> f = riprender::parse_format(value);
        if (!f) throw "unknown format \"" + value + "\" (mono, grey or rgb)";
        job.format = *f;
      } else if (takes_value("--resolution", "-r")) {
        number(riprender::kMinResolution, riprender::kMaxResolution, job.resolution);
      } else if (takes_value("--band-height", "-b")) {
        // 0 means a page a band to run_job.
        if (value == "page") job.band_height = 0;
        else number(1, 1 << 20, job.band_height);
      } else if (takes_value("--pages", nullptr)) {
        // The page numbers are only parsed here; whether the pages exist is checked later against
        // the document.
        if (!parse_page_list(value, job.pages)) throw "page list \"" + value + "\" is not like 1-3,7";
      } else if (takes_value("--watermark", nullptr)) job.stamps.watermark = value;
      else if (takes_value("--watermark-angle", nullptr)) real(-360, 360, job.stamps.watermark_angle);
      else if (takes_value("--watermark-size", nullptr)) real(1, riprender::kMaxPointSize, job.stamps.watermark_size);
      else if (takes_value("--watermark-font", nullptr)) job.stamps.watermark_font = value;
      else if (takes_value("--watermark-colour", nullptr)) job.stamps.watermark_colour = value;
      else if (takes_value("--watermark-merge", nullptr)) merge(job.stamps.watermark_merge);
      else if (takes_value("--bitmap-watermark", nullptr)) job.stamps.bitmap = value;
      else if (takes_value("--bitmap-scale", nullptr)) number(1, 1000, job.stamps.bitmap_scale);
      else if (takes_value("--bitmap-lighten", nullptr)) number(0, 100, job.stamps.bitmap_lighten);
      else if (takes_value("--bitmap-merge", nullptr)) merge(job.stamps.bitmap_merge);
      else if (takes_value("--embolden", nullptr)) number(1, 72, job.settings.embolden_points);
      else if (takes_value("--brightness", nullptr)) number(-100, 100, job.settings.brightness);
      else if (takes_value("--contrast", nullptr)) number(-100, 100, job.settings.contrast);
      else if (arg.size() > 1 && arg[0] == '-') throw "unknown option " + arg;
      else if (job.input.empty()) job.input = arg;
      else throw std::string("more than one document given");
    } catch (const std::string& message) {
      // A usage error is reported for the first bad argument, and no later argument is looked at.
      return usage_error(message);
    }
  }
  // Help returns before the input and output checks, so -h works on its own.
  if (cl.help) return true;
  if (job.input.empty()) return usage_error("no document given");
  if (job.output.empty()) return usage_error("no output given (-o page-%d.png)");
  std::string probe;
  // The pattern is tried once with page 1 so that a bad pattern fails before any document is
  // opened. The probe name itself is thrown away.
  if (!output_name(job.output, 1, probe)) return usage_error("the output name may hold one %d and %% only");
  return true;
}

// The password from its file (first line) or the environment; never from the command line,
// where every user of the machine could read it.
bool read_password(const CommandLine& cl, std::string& password) {
  // A password file takes precedence over the environment variable.
  if (!cl.password_file.empty()) {
    std::ifstream in(cl.password_file);
    if (!in) return false;
    std::getline(in, password);
    // A trailing carriage return is dropped so that a file with CRLF line ends gives the same
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  // With neither source the password is left as it was. open asks for a password only if the
  // document is encrypted.
  if (const char* env = std::getenv("PDFRIP_PASSWORD")) password = env;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything else, so the print system's argument form never reaches the
  // command-line parser.
  if (called_as_cups_filter(argc, argv)) return run_cups_filter(argc, argv);
  CommandLine cl;
  if (!parse_command_line(argc, argv, cl)) return kExitUsage;
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  JobOptions& job = cl.job;
  if (!read_password(cl, job.password)) {
    std::fprintf(stderr, "pdfrip: %s: cannot read the password file\n", cl.password_file.c_str());
    return kExitUsage;
  }
  // An explicit --output-format beats the extension, and a name with no recognised extension gives
  // PNG.
  job.output_format = cl.output_format
                          ? *cl.output_format
                          : riprender::output_format_for(job.output).value_or(riprender::OutputFormat::Png);
  // Refused before anything is rendered, so no binary page data is written to a terminal.
  if (job.output == "-" && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "pdfrip: standard output is a terminal; redirect it or give a file with -o\n");
    return kExitUsage;
  }
  riprender::install_interrupt_cleanup();
  job.module_path = job.module_path.empty() ? beside_program("libmorvane.so") : job.module_path;
  job.dither_path = job.dither_path.empty() ? beside_program("libdither.so") : job.dither_path;
  // The date text is set once for the whole job, so every page shows the same time.
  if (job.stamps.date) job.stamps.date_text = printed_now();
  // Progress and summaries are only on for a terminal, because the progress line rewrites itself
  // with a carriage return and an erase-to-end-of-line escape.
  const bool chatty = !cl.quiet && isatty(STDERR_FILENO);
  if (chatty)
    job.progress = [](int page, int pages, int band, int bands) {
      std::fprintf(stderr, "\rpage %d of %d, band %d of %d\033[K", page, pages, band, bands);
      std::fflush(stderr);
    };
  // The warn lambda captures input and chatty by reference. Both live in main until after run_job
  // returns.
  const std::string input = job.input;
  if (!cl.quiet)
    job.warn = [&](int page, const std::string& warning) {
      // The progress line is cleared first so that the warning starts at the left margin.
      if (chatty) std::fputs("\r\033[K", stderr);
      // A page number of 0 or less marks a warning about the document as a whole.
      if (page > 0) std::fprintf(stderr, "pdfrip: %s: page %d: warning: %s\n", input.c_str(), page, warning.c_str());
      else std::fprintf(stderr, "pdfrip: %s: warning: %s\n", input.c_str(), warning.c_str());
    };
  JobResult result = run_job(job);
  // The last progress line is cleared before the result or summary is printed.
  if (chatty) std::fputs("\r\033[K", stderr);
  if (result.outcome != JobOutcome::Done) {
    std::fprintf(stderr, "pdfrip: %s: %s\n", input.c_str(), result.message.c_str());
    // Unusable (the document or an option) exits with 2, and a failed page exits with 1.
    return result.outcome == JobOutcome::Unusable ? kExitUsage : kExitRenderFailed;
  }
  // --quiet always wins: chatty already excludes it, and --summary only counts without it.
  if (chatty || (cl.summary && !cl.quiet))
    for (const PageDone& p : result.pages) {
      const riprender::RenderSummary& s = p.summary;
      std::fprintf(stderr, "%s: page %d, %ld x %ld pixels at %d dpi, %s, %d bands of %d rows; %.2f s\n", p.file.c_str(),
                   p.page, s.width, s.height, job.resolution, riprender::format_name(job.format), s.bands,
                   s.band_height, s.seconds);
    }
  // Peak memory is reported once, after every page.
  if (chatty || (cl.summary && !cl.quiet)) std::fprintf(stderr, "peak %.1f MB\n", peak_megabytes());
  return 0;
}
