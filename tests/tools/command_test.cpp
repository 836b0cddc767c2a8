// The riprender command as people run it: options, exit status, one-line errors on standard
// error, nothing written unless the page was rendered, and silence when not on a terminal.
#include <algorithm>

#include "render_support.h"

namespace {

using namespace riprender_test;

// Runs riprender with `args` (already quoted where needed).
Outcome riprender(const TempFolder& tmp, const std::string& args) {
  // Pastes `args` after the quoted program path into one shell line, so any path with spaces must
  // be quoted by the caller.
  return run_command(tmp, quoted(RIPRENDER_PATH) + " " + args);
}

// Binary mode writes the bytes unchanged, which matters when the text is the raw image captured
// from standard output.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A small page the module draws with the calls it has always had.
const char* small_page = R"({
  "page": { "size": [40, 30], "resolution": 150, "band_height": 32, "format": "grey" },
  "operations": [
    { "op": "gradient", "rect": [0, 0, 40, 4], "from": "#000000", "to": "#ffffff" },
    { "op": "fill", "rect": [5, 5, 35, 9], "colour": "#000000" }
  ]
})";

// Each option only has to appear somewhere in standard output, and the help must leave standard
// error empty.
TEST(Command, HelpListsEveryOption) {
  TempFolder tmp;
  Outcome r = riprender(tmp, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--output", "--output-format", "--png-compression", "--format", "--resolution",
                             "--band-height", "--page-size", "--module", "--dither", "--quiet", "--help"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(r.err, "");
}

TEST(Command, UsageErrorsExitWithTwoAndOneLine) {
  TempFolder tmp;
  write(tmp.file("page.json"), small_page);
  const std::string page = quoted(tmp.file("page.json"));
  const std::string out = " -o " + quoted(tmp.file("out.png"));
  // Each case pairs an argument line with a phrase its error must contain; in the "-o" case the
  // option comes last, so it has no value to take.
  const std::pair<std::string, const char*> cases[] = {
      {"", "no page script"},
      {page, "no output file"},
      {page + out + " --format cmyk", "unknown format"},
      {page + out + " --resolution 12", "resolution must be"},
      {page + out + " --band-height 0", "band height"},
      {page + out + " --page-size B9", "unknown page size"},
      {page + out + " --frobnicate", "unknown option"},
      {page + out + " -o", "needs a value"},
      {page + " " + page + out, "more than one page script"},
  };
  for (const auto& [args, says] : cases) {
    Outcome r = riprender(tmp, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(says), std::string::npos) << args << " -> " << r.err;
    // Exactly one newline on standard error means the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // No case may get as far as rendering, so the output file must not exist after any of them.
  EXPECT_FALSE(fs::exists(tmp.file("out.png")));
}

TEST(Command, AScriptErrorNamesLineAndFieldAndWritesNothing) {
  TempFolder tmp;
  write(tmp.file("page.json"),
        "{\n  \"operations\": [\n    { \"op\": \"fill\", \"rect\": [0, 0, 1], \"colour\": \"#000000\" }\n  ]\n}\n");
  Outcome r = riprender(tmp, quoted(tmp.file("page.json")) + " -o " + quoted(tmp.file("out.png")));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("page.json: line 3: operations[0].rect: "), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(tmp.file("out.png")));
}

TEST(Command, ARenderingFailureExitsWithOneAndWritesNothing) {
  TempFolder tmp;
  write(tmp.file("page.json"), small_page);
  // The module file is never created, so loading it fails during rendering, which gives status 1
  // rather than the usage status 2.
  Outcome r = riprender(tmp, quoted(tmp.file("page.json")) + " -o " + quoted(tmp.file("out.png")) + " --module " +
                                 quoted(tmp.file("absent.so")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load the raster module"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp.file("out.png")));
  // Neither the output nor a file with the .partial suffix may remain after the failure.
  EXPECT_FALSE(fs::exists(tmp.file("out.png.partial")));
}

TEST(Command, OptionsOverrideTheScriptAndOutputIsQuietOffATerminal) {
  TempFolder tmp;
  write(tmp.file("page.json"), small_page);
  // The options replace the script's grey format, 150 dpi and 40 x 30 mm page; output is captured,
  // so riprender is not on a terminal and must print nothing.
  Outcome r = riprender(tmp, quoted(tmp.file("page.json")) + " --output=" + quoted(tmp.file("out.png")) +
                                 " -f rgb -r 300 -b page -s 20x10 --dither " + quoted(DITHER_MODULE_PATH) +
                                 " --module " + quoted(MORVANE_MODULE_PATH));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  Png png;
  ASSERT_TRUE(read_png(tmp.file("out.png"), png));
  EXPECT_EQ(png.width, 236u);  // 20 mm at 300 dpi
  EXPECT_EQ(png.height, 118u);  // 10 mm
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
  // The gradient spans 40 mm (472 pixels at 300 dpi) of which the page shows the left half.
  const uint32_t level = uint32_t(65535 * 100 / riprender::to_pixels(40, 300)) >> 8;
  // 65535 * 100 / 472 is 13884, and shifting by 8 gives 54, so pixel column 100 is expected as
  // 0x363636.
  EXPECT_EQ(png.rgb(100, 20), level * 0x010101u);
  // 5 mm at 300 dpi is 59.06 pixels, so column 59 is the first black one; row 80 lies inside the
  // fill's 5 to 9 mm rows (59 to 106).
  EXPECT_EQ(png.rgb(59, 80), 0u) << "the black fill, from 5 mm";
  EXPECT_EQ(png.rgb(58, 80), 0xFFFFFFu) << "paper left of it";
}

TEST(Command, WritesRawPagesToStandardOutputForAPipeline) {
  TempFolder tmp;
  write(tmp.file("page.json"), small_page);
  const std::string common = quoted(tmp.file("page.json")) + " --module " + quoted(MORVANE_MODULE_PATH) + " --dither " +
                             quoted(DITHER_MODULE_PATH);
  // "-o -" sends the page to standard output; a grey page in PNM form is a PGM image.
  Outcome piped = riprender(tmp, common + " -o - --output-format pnm");
  ASSERT_EQ(piped.status, 0) << piped.err;
  write(tmp.file("piped.pgm"), piped.out);
  ASSERT_EQ(riprender(tmp, common + " -o " + quoted(tmp.file("page.pgm"))).status, 0);
  ASSERT_EQ(riprender(tmp, common + " -o " + quoted(tmp.file("page.png"))).status, 0);
  Png from_pipe, from_file, from_png;
  ASSERT_TRUE(read_pnm(tmp.file("piped.pgm"), from_pipe));
  ASSERT_TRUE(read_pnm(tmp.file("page.pgm"), from_file));
  ASSERT_TRUE(read_png(tmp.file("page.png"), from_png));
  // The piped PGM, the PGM file and the PNG file must all hold the same pixels.
  EXPECT_EQ(from_pipe.pixels, from_file.pixels);
  EXPECT_EQ(from_pipe.pixels, from_png.pixels);

  // An unknown output format is a usage error with status 2.
  Outcome bad = riprender(tmp, common + " -o x.img --output-format tiff");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown output format"), std::string::npos) << bad.err;
}

TEST(Command, OnATerminalShowsBandProgressAndASummary) {
  // util-linux's `script` (an essential package) runs the command on a pseudo-terminal of its own.
  ASSERT_EQ(std::system("command -v script >/dev/null 2>&1"), 0) << "no `script` to provide a terminal";
  TempFolder tmp;
  write(tmp.file("page.json"), small_page);
  std::string inner = quoted(RIPRENDER_PATH) + " " + quoted(tmp.file("page.json")) + " -o " +
                      quoted(tmp.file("out.png")) + " --module " + quoted(MORVANE_MODULE_PATH) + " --dither " +
                      quoted(DITHER_MODULE_PATH);
  // script's -q keeps it quiet, -e returns the command's exit status and -c names the command; the
  // session log goes to /dev/null, while everything shown on the terminal goes to terminal.txt.
  std::string command = "script -qec \"" + inner + "\" /dev/null > " + quoted(tmp.file("terminal.txt"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = read_text(tmp.file("terminal.txt"));
  // 30 mm at 150 dpi is 177 rows: 6 bands of 32.
  for (const char* line : {"band 1 of 6", "band 6 of 6", "236 x 177 pixels at 150 dpi, grey, 6 bands of 32 rows",
                           "marked 6, multi-level 0", "peak "})
    EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
  // The progress lines must not stop the page from being written.
  EXPECT_TRUE(fs::exists(tmp.file("out.png")));
}

}  // namespace
