// page2pdf: writes a page script as a one-page PDF that marks the same device pixels as
// riprender at the script's resolution, for drawing the same page with another renderer.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "page_pdf.h"
#include "page_script.h"

namespace {

using namespace riprender;

// These match the exit statuses promised in kUsage.
constexpr int kExitFailed = 1, kExitUsage = 2;

const char kUsage[] =
    "usage: page2pdf PAGE.json -o OUT.pdf [options]\n"
    "\n"
    "Writes the page script as a one-page PDF that marks the same device pixels as riprender\n"
    "when it is drawn at the script's resolution.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE        the file to write (required), or - for standard output\n"
    "  -f, --format FORMAT      the band format the PDF stands for: mono or grey (colours as\n"
    "                           the renderer's grey) or rgb\n"
    "  -r, --resolution DPI     the device resolution the PDF is laid out for (36 to 4800)\n"
    "  -s, --page-size SIZE     A3, A4, A5, A6, Letter, Legal, or WxH in millimetres\n"
    "      --opaque-rops        raster operations that read the page drawn as copies of their\n"
    "                           brush or picture, without blend modes (no transparency)\n"
    "  -h, --help               this text\n"
    "\n"
    "Options override the script. Exit status: 0 on success, 2 for a usage or script error,\n"
    "1 when the file cannot be written.\n";

// It returns false so that parse_command_line can write `return usage_error(...)`.
bool usage_error(const std::string& message) {
  std::fprintf(stderr, "page2pdf: %s (try --help)\n", message.c_str());
  return false;
}

// The optionals stay empty unless their option is given, so main overrides only the page fields
// named on the command line.
struct CommandLine {
  std::string script, output;
  std::optional<int> resolution;
  std::optional<BandFormat> format;
  std::optional<std::pair<double, double>> page_size;
  bool opaque_rops = false, help = false;
};

// takes_value accepts "--long=value" (long names only), or the long or short name followed by the
// next argument. A missing value throws a string, which the catch below turns into a usage error.
// A later repeat of an option overwrites an earlier one.
bool parse_command_line(int argc, char** argv, CommandLine& cl) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    auto takes_value = [&](const char* long_name, const char* short_name) {
      const std::string prefix = std::string(long_name) + "=";
      if (arg.rfind(prefix, 0) == 0) {
        value = arg.substr(prefix.size());
        return true;
      }
      if (arg != long_name && arg != short_name) return false;
      if (i + 1 >= argc) throw std::string(arg + " needs a value");
      value = argv[++i];
      return true;
    };
    try {
      if (arg == "-h" || arg == "--help") cl.help = true;
      else if (arg == "--opaque-rops") cl.opaque_rops = true;
      else if (takes_value("--output", "-o")) cl.output = value;
      else if (takes_value("--format", "-f")) {
        // parse_format yields an empty optional for an unknown name, which makes the assignment
        // false.
        if (!(cl.format = parse_format(value))) return usage_error("unknown format \"" + value + "\" (mono, grey or rgb)");
      } else if (takes_value("--resolution", "-r")) {
        // The end pointer rejects trailing text: "600dpi" stops at 'd' and fails. An empty value
        // or one outside the range fails as well.
        char* end = nullptr;
        const long dpi = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || dpi < kMinResolution || dpi > kMaxResolution)
          return usage_error("resolution must be a whole number from " + std::to_string(kMinResolution) + " to " +
                             std::to_string(kMaxResolution));
        cl.resolution = int(dpi);
      } else if (takes_value("--page-size", "-s")) {
        if (!(cl.page_size = parse_page_size(value))) return usage_error("unknown page size \"" + value + "\"");
      } else if (arg.size() > 1 && arg[0] == '-') {
        return usage_error("unknown option " + arg);
      } else if (cl.script.empty()) {
        cl.script = arg;
      } else {
        return usage_error("more than one page script given");
      }
    } catch (const std::string& message) {
      return usage_error(message);
    }
  }
  // With --help, the missing script and output are not reported.
  if (cl.help) return true;
  if (cl.script.empty()) return usage_error("no page script given");
  if (cl.output.empty()) return usage_error("no output file given (-o OUT.pdf)");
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
  // The whole script is read into memory. A read failure exits with the usage status, as the help
  // text lists script errors under 2.
  std::ifstream in(cl.script, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    std::fprintf(stderr, "page2pdf: %s: cannot read the page script\n", cl.script.c_str());
    return kExitUsage;
  }
  ScriptError script_error;
  std::optional<PageScript> script =
      parse_page_script(text.str(), std::filesystem::path(cl.script).parent_path().string(), script_error);
  if (!script) {
    std::fprintf(stderr, "page2pdf: %s: %s\n", cl.script.c_str(), script_error.text().c_str());
    return kExitUsage;
  }
  // Overrides are applied after parsing, so command-line options win over the script.
  if (cl.format) script->page.format = *cl.format;
  if (cl.resolution) script->page.resolution = *cl.resolution;
  if (cl.page_size) script->page.width_mm = cl.page_size->first, script->page.height_mm = cl.page_size->second;

  PdfOptions options;
  options.rops = cl.opaque_rops ? RopMode::Opaque : RopMode::BlendModes;
  std::string pdf, error;
  if (!write_page_pdf(*script, options, pdf, error)) {
    std::fprintf(stderr, "page2pdf: %s: %s\n", cl.script.c_str(), error.c_str());
    // A failure to build the PDF counts as a script error (status 2), not a write failure.
    return kExitUsage;
  }
  if (cl.output == "-") {
    // Both a short write and a failed flush count as failure, since buffered bytes may only fail
    // at flush.
    if (std::fwrite(pdf.data(), 1, pdf.size(), stdout) != pdf.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "page2pdf: cannot write to standard output\n");
      return kExitFailed;
    }
    return 0;
  }
  // Written beside the file and renamed, so that a failed write leaves no half file.
  const std::string partial = cl.output + ".partial";
  {
    // Truncation replaces any partial file left by an earlier run. The enclosing scope closes the
    // stream before the rename.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!(out << pdf) || !(out.flush())) {
      std::error_code ec;
      std::filesystem::remove(partial, ec);
      std::fprintf(stderr, "page2pdf: cannot write %s\n", cl.output.c_str());
      return kExitFailed;
    }
  }
  std::error_code ec;
  // The error_code overloads report through ec instead of throwing. The same ec is reused by the
  // cleanup remove.
  std::filesystem::rename(partial, cl.output, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    std::fprintf(stderr, "page2pdf: cannot write %s\n", cl.output.c_str());
    return kExitFailed;
  }
  return 0;
}
