// The page renderer's output: PNG and raw PBM/PGM/PPM files of the same page hold the same
// pixels, the encoding thread's errors reach the caller, and neither a failure nor an interrupt
// leaves a file behind; devices and pipes are written where they are.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "render_support.h"

namespace {

using namespace riprender_test;
using riprender::OutputFormat;
using riprender::OutputSpec;
using riprender::PageOutput;
using riprender::PixelKind;
using riprender::PngCompression;

// A page of every kind of content the bands carry: tones, a picture, a pattern, a gradient.
riprender::PageScript mixed_page(riprender::BandFormat format) {
  riprender::ScriptError error;
  auto script = riprender::parse_page_script(R"({
    "page": { "size": [30, 22], "resolution": 150, "band_height": 16 },
    "operations": [
      { "op": "gradient", "rect": [0, 0, 30, 6], "from": "#102080", "to": "#f0c020" },
      { "op": "fill", "rect": [2, 8, 12, 14], "colour": "#808080" },
      { "op": "pattern", "rect": [14, 8, 28, 20], "rows": ["10", "01"], "colours": ["#000000", "#ffffff"] },
      { "op": "image", "rect": [2, 15, 12, 21], "file": "fig-640x542.bmp" }
    ] })", EXAMPLES_DIR, error);
  EXPECT_TRUE(script) << error.text();
  script->page.format = format;
  return *script;
}

class OutputFormats : public ::testing::TestWithParam<riprender::BandFormat> {};

TEST_P(OutputFormats, PngAndRawFilesOfAPageHoldTheSamePixels) {
  TempFolder tmp;
  const riprender::PageScript page = mixed_page(GetParam());
  Png png, small, raw;
  auto render = [&](const std::string& name, OutputFormat format, PngCompression compression) {
    auto options = options_for(tmp.file(name));
    options.output_format = format, options.png_compression = compression;
    auto result = riprender::render_page(page, options);
    EXPECT_EQ(result.outcome, riprender::RenderOutcome::Done) << name << ": " << result.message;
  };
  render("page.png", OutputFormat::Png, PngCompression::Fast);
  render("small.png", OutputFormat::Png, PngCompression::Small);
  render("page.pnm", OutputFormat::Pnm, PngCompression::Fast);
  ASSERT_TRUE(read_png(tmp.file("page.png"), png));
  ASSERT_TRUE(read_png(tmp.file("small.png"), small));
  ASSERT_TRUE(read_pnm(tmp.file("page.pnm"), raw));
  EXPECT_EQ(raw.width, png.width);
  EXPECT_EQ(raw.height, png.height);
  EXPECT_EQ(raw.channels, png.channels);
  EXPECT_EQ(raw.pixels, png.pixels);
  EXPECT_EQ(small.pixels, png.pixels);
  // Not a blank page: the comparison would prove little.
  EXPECT_NE(std::count(png.pixels.begin(), png.pixels.end(), 255), std::ptrdiff_t(png.pixels.size()));
  EXPECT_FALSE(fs::exists(tmp.file("page.png.partial")));
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputFormats,
                         ::testing::Values(riprender::BandFormat::Mono, riprender::BandFormat::Grey,
                                           riprender::BandFormat::Rgb),
                         [](const auto& info) { return std::string(riprender::format_name(info.param)); });

TEST(Output, FormatFollowsTheFileName) {
  using riprender::output_format_for;
  EXPECT_EQ(output_format_for("a/page.png"), OutputFormat::Png);
  EXPECT_EQ(output_format_for("PAGE.PNG"), OutputFormat::Png);
  for (const char* name : {"p.pbm", "p.pgm", "p.ppm", "p.pnm", "P.PGM"}) EXPECT_EQ(output_format_for(name), OutputFormat::Pnm) << name;
  for (const char* name : {"-", "page", "page.png.txt", "png"}) EXPECT_EQ(output_format_for(name), std::nullopt) << name;
}

// Rows of a 1-bit page 10 pixels wide: PBM sets a bit for black and clears the bits past the
// last pixel, whatever the band held there.
TEST(Output, PbmInvertsBitsAndClearsThePadding) {
  TempFolder tmp;
  OutputSpec spec{tmp.file("rows.pbm"), OutputFormat::Pnm, PngCompression::Fast, 10, 2, 0, PixelKind::Mono};
  const uint8_t rows[2][4] = {{0x0F, 0xFF, 0, 0}, {0xAA, 0x80, 0, 0}};
  {
    PageOutput output(spec);
    ASSERT_TRUE(output.ok());
    ASSERT_TRUE(output.write_rows(rows[0], 4, 2));
    ASSERT_TRUE(output.commit());
  }
  EXPECT_EQ(read_text(spec.path), std::string("P4\n10 2\n") + std::string("\xF0\x00\x55\x40", 4));
}

// The output in a child process: `body` runs there with the process's standard output as
// given; the child's wait status comes back.
template <typename Body>
int in_child(const char* stdout_path, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (stdout_path) {
      int fd = open(stdout_path, O_WRONLY);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(90);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Output, AWriteErrorOnTheEncodingThreadStopsThePage) {
  // /dev/full takes the header into stdio's buffer and fails once the rows are flushed.
  int status = in_child("/dev/full", [] {
    OutputSpec spec{"-", OutputFormat::Pnm, PngCompression::Fast, 4096, 64, 0, PixelKind::Grey};
    PageOutput output(spec);
    if (!output.ok()) return 1;
    std::vector<uint8_t> band(4096 * 64, 0x80);
    bool taken = true;
    for (int k = 0; k < 256 && taken; ++k) taken = output.write_rows(band.data(), 4096, 64);
    return !taken && !output.commit() ? 0 : 2;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: the failure was not reported";
}

TEST(Output, DevicesAndPipesAreWrittenWhereTheyAre) {
  // A pipe a reader waits on: the page goes into it, and it is still a pipe afterwards (a
  // partial file renamed over it would have replaced it, as it would replace /dev/null).
  TempFolder tmp;
  const std::string fifo = tmp.file("pipe.pgm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both ends are opened here, before the output: held open both ways, neither open waits for
  // the other, and the reader sees the end once the output has closed the pipe and `hold` is
  // closed too.
  const int hold = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(hold, 0);
  const int in = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  std::string got;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t k; (k = read(in, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(k));
    close(in);
  });
  {
    OutputSpec spec{fifo, OutputFormat::Pnm, PngCompression::Fast, 8, 4, 0, PixelKind::Grey};
    PageOutput output(spec);
    EXPECT_TRUE(output.ok());
    std::vector<uint8_t> band(8 * 4, 0x55);
    EXPECT_TRUE(output.write_rows(band.data(), 8, 4));
    EXPECT_TRUE(output.commit());
  }
  close(hold);  // no early return above: the reader always sees the end
  reader.join();
  EXPECT_EQ(got, "P5\n8 4\n255\n" + std::string(32, '\x55'));
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(fs::exists(fifo + ".partial"));
}

TEST(Output, AnUnfinishedPageLeavesNoFile) {
  TempFolder tmp;
  OutputSpec spec{tmp.file("page.png"), OutputFormat::Png, PngCompression::Fast, 64, 64, 0, PixelKind::Rgb};
  std::vector<uint8_t> band(64 * 3 * 32, 0x40);
  {
    PageOutput output(spec);
    ASSERT_TRUE(output.write_rows(band.data(), 64 * 3, 32));
    EXPECT_TRUE(fs::exists(spec.path + ".partial"));
  }
  EXPECT_FALSE(fs::exists(spec.path + ".partial"));
  EXPECT_FALSE(fs::exists(spec.path));
}

TEST(Output, AnInterruptedPageLeavesNoFile) {
  TempFolder tmp;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string path = tmp.file("page-" + std::to_string(sig) + ".png");
    int status = in_child(nullptr, [&] {
      riprender::install_interrupt_cleanup();
      OutputSpec spec{path, OutputFormat::Png, PngCompression::Fast, 64, 64, 0, PixelKind::Grey};
      PageOutput output(spec);
      std::vector<uint8_t> band(64 * 32, 0x40);
      if (!output.write_rows(band.data(), 64, 32) || !fs::exists(path + ".partial")) return 1;
      raise(sig);
      return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ": the child ended by itself with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(path + ".partial")) << sig;
    EXPECT_FALSE(fs::exists(path)) << sig;
  }
}

}  // namespace
