// riprender: renders a page script through MORVANE band by band into a PNG file.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "page_renderer.h"
#include "page_script.h"
#include "program_support.h"

namespace {

using namespace riprender;

// Script errors exit with the usage status as well; only rendering failures exit with 1.
constexpr int kExitRenderFailed = 1, kExitUsage = 2;

const char kUsage[] =
    "usage: riprender PAGE.json -o OUT.png [options]\n"
    "\n"
    "Renders a page script through the raster module band by band and writes the page as a PNG\n"
    "or a raw PBM, PGM or PPM file.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE        the file to write (required), or - for standard output\n"
    "      --marker FILE        the marker plane of separate bitmap watermarks (PNG, or PBM/PGM/PPM\n"
    "                           by the file's extension)\n"
    "      --output-format FMT  png or pnm (default: by the file's extension, .png, .pbm, .pgm,\n"
    "                           .ppm or .pnm; png otherwise)\n"
    "      --png-compression C  fast (the default) or small: smaller files, about twice the time\n"
    "  -f, --format FORMAT      band format: mono (1-bit), grey (8-bit) or rgb (24-bit)\n"
    "  -r, --resolution DPI     device resolution in dots per inch (36 to 4800)\n"
    "  -b, --band-height ROWS   rows per band, or \"page\" for one band per page\n"
    "  -s, --page-size SIZE     A3, A4, A5, A6, Letter, Legal, or WxH in millimetres\n"
    "      --module FILE        the raster module (default: libmorvane.so beside this program)\n"
    "      --dither FILE        the dither module (default: libdither.so beside this program)\n"
    "  -q, --quiet              no progress line and no summary\n"
    "      --summary            the summary line even when standard error is no terminal\n"
    "  -h, --help               this text\n"
    "\n"
    "Options override the script. Exit status: 0 on success, 2 for a usage or script error,\n"
    "1 when rendering fails; no file is left unless the whole page was rendered (standard output\n"
    "cannot be taken back: there the exit status tells).\n";

// Options as given on the command line: an empty string or an unset optional leaves the script's
// value or the default in place.
struct CommandLine {
  std::string script, output, module, dither, marker;
  std::optional<BandFormat> format;
  std::optional<OutputFormat> output_format;
  PngCompression png_compression = PngCompression::Fast;
  std::optional<int> resolution, band_height;
  std::optional<std::pair<double, double>> page_size;
  bool quiet = false, help = false, summary = false;
};

// Always returns false, so a parser branch can return its result directly.
bool usage_error(const std::string& message) {
  std::fprintf(stderr, "riprender: %s (try --help)\n", message.c_str());
  return false;
}

bool parse_command_line(int argc, char** argv, CommandLine& cl) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // Captures i by reference: option_value moves it past a value given as the next argument, so
    // the loop resumes after that value.
    auto takes_value = [&](const char* long_name, const char* short_name) {
      return riprender::option_value(argc, argv, i, long_name, short_name, value);
    };
    // option_value throws a std::string when an option's value is missing; the handler below
    // reports it as a usage error.
    try {
      if (arg == "-h" || arg == "--help") cl.help = true;
      else if (arg == "-q" || arg == "--quiet") cl.quiet = true;
      else if (arg == "--summary") cl.summary = true;
      else if (takes_value("--output", "-o")) cl.output = value;
      else if (takes_value("--marker", nullptr)) cl.marker = value;
      else if (takes_value("--module", nullptr)) cl.module = value;
      else if (takes_value("--output-format", nullptr)) {
        // Assigns and tests in one step: an empty optional means the name was not recognised.
        if (!(cl.output_format = parse_output_format(value)))
          return usage_error("unknown output format \"" + value + "\" (png or pnm)");
      } else if (takes_value("--png-compression", nullptr)) {
        if (value == "fast") cl.png_compression = PngCompression::Fast;
        else if (value == "small") cl.png_compression = PngCompression::Small;
        else return usage_error("unknown PNG compression \"" + value + "\" (fast or small)");
      } else if (takes_value("--dither", nullptr)) cl.dither = value;
      else if (takes_value("--format", "-f")) {
        if (!(cl.format = parse_format(value)))
          return usage_error("unknown format \"" + value + "\" (mono, grey or rgb)");
      } else if (takes_value("--resolution", "-r")) {
        int dpi;
        if (!whole_number(value, kMinResolution, kMaxResolution, dpi))
          return usage_error("resolution must be a whole number from " + std::to_string(kMinResolution) + " to " +
                             std::to_string(kMaxResolution));
        cl.resolution = dpi;
      } else if (takes_value("--band-height", "-b")) {
        int rows;
        // 0 stands for one band per page; whole_number's lower bound of 1 keeps a typed 0 out.
        if (value == "page") rows = 0;
        else if (!whole_number(value, 1, 1 << 20, rows))
          return usage_error("band height must be a positive number or \"page\"");
        cl.band_height = rows;
      } else if (takes_value("--page-size", "-s")) {
        if (!(cl.page_size = parse_page_size(value))) return usage_error("unknown page size \"" + value + "\"");
      } else if (arg.size() > 1 && arg[0] == '-') {
        // Reached only after every known option has been tried, so a lone "-" (size 1) falls
        // through and is taken as a script path.
        return usage_error("unknown option " + arg);
      } else if (cl.script.empty()) {
        // The first argument that is not an option is the script; a second one is refused.
        cl.script = arg;
      } else {
        return usage_error("more than one page script given");
      }
    } catch (const std::string& message) {
      return usage_error(message);
    }
  }
  // Help skips the checks for required arguments, so -h alone succeeds.
  if (cl.help) return true;
  if (cl.script.empty()) return usage_error("no page script given");
  if (cl.output.empty()) return usage_error("no output file given (-o OUT.png)");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  if (!parse_command_line(argc, argv, cl)) return kExitUsage;
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::ifstream in(cl.script, std::ios::binary);
  std::stringstream text;
  // Reads the whole script into memory. An unopenable file and a failed read both exit with the
  // usage status.
  if (!in || !(text << in.rdbuf())) {
    std::fprintf(stderr, "riprender: %s: cannot read the page script\n", cl.script.c_str());
    return kExitUsage;
  }
  ScriptError error;
  // The script's own folder goes to the parser along with its text; for a bare file name it is
  // empty.
  std::string folder = std::filesystem::path(cl.script).parent_path().string();
  std::optional<PageScript> script = parse_page_script(text.str(), folder, error);
  if (!script) {
    std::fprintf(stderr, "riprender: %s: %s\n", cl.script.c_str(), error.text().c_str());
    return kExitUsage;
  }
  // Applied after parsing, so command-line values replace the script's page settings.
  if (cl.format) script->page.format = *cl.format;
  if (cl.resolution) script->page.resolution = *cl.resolution;
  if (cl.band_height) script->page.band_height = *cl.band_height;
  if (cl.page_size) script->page.width_mm = cl.page_size->first, script->page.height_mm = cl.page_size->second;

  RenderOptions options;
  options.output = cl.output;
  // An explicit --output-format wins; otherwise the output name decides, and PNG is used when
  // output_format_for gives nothing.
  options.output_format =
      cl.output_format ? *cl.output_format : output_format_for(cl.output).value_or(OutputFormat::Png);
  options.png_compression = cl.png_compression;
  options.marker_output = cl.marker;
  // Checked before anything is rendered, so image bytes never go to a terminal.
  if (cl.output == "-" && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "riprender: standard output is a terminal; redirect it or give a file with -o\n");
    return kExitUsage;
  }
  install_interrupt_cleanup();
  // The defaults sit in lib beside the bin folder of the running executable, found through
  // /proc/self/exe; when that link cannot be read, the bare name is used.
  options.module_path = cl.module.empty() ? beside_program("libmorvane.so") : cl.module;
  options.dither_path = cl.dither.empty() ? beside_program("libdither.so") : cl.dither;
  // Progress is shown only when standard error is a terminal, and -q turns it off.
  const bool chatty = !cl.quiet && isatty(STDERR_FILENO);
  if (chatty)
    options.progress = [](int band, int bands) {
      // The carriage return rewrites the same line for each band.
      std::fprintf(stderr, "\rband %d of %d", band, bands);
      std::fflush(stderr);
    };
  RenderResult result = render_page(*script, options);
  // Erases the progress line with a carriage return and a clear-to-end-of-line sequence, so a
  // message or summary starts on a clean line.
  if (chatty && result.summary.bands > 0) std::fputs("\r\033[K", stderr);
  if (result.outcome != RenderOutcome::Done) {
    std::fprintf(stderr, "riprender: %s: %s\n", cl.script.c_str(), result.message.c_str());
    // A ScriptError from rendering, such as a picture file that cannot be decoded or a separate
    // watermark without --marker, exits like a usage error; any other failure exits with 1.
    return result.outcome == RenderOutcome::ScriptError ? kExitUsage : kExitRenderFailed;
  }
  // The summary is printed whenever progress was shown, or with --summary unless --quiet was also
  // given.
  if (chatty || (cl.summary && !cl.quiet)) {
    const RenderSummary& s = result.summary;
    // peak_megabytes is read after rendering, so it reports the high-water mark of the whole run.
    std::fprintf(stderr,
                 "%s: %ld x %ld pixels at %d dpi, %s, %d bands of %d rows; marked %d, multi-level %d; %.2f s, "
                 "peak %.1f MB\n",
                 cl.output.c_str(), s.width, s.height, script->page.resolution, format_name(script->page.format),
                 s.bands, s.band_height, s.bands_marked, s.bands_multi_level, s.seconds, peak_megabytes());
  }
  return 0;
}
