// pdfrip against `mutool draw -A 0` on the one-feature pages of tests/data/pdf: the same page at
// the same resolution, in every band format, agrees except on edges a pixel wide; the same page
// in bands of 1, 37 and 128 rows and as one band is the same bytes; files that cannot be drawn
// fail and leave nothing behind. Each comparison prints its figures, one line a page.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pdf/page_compare.h"

namespace {

namespace fs = std::filesystem;
using namespace pdf_test;

constexpr int kResolution = 150;

// Tone tolerance on grey and colour pages, in levels a channel. The reference turns colour into
// grey by itself; measured on these pages at 150 dpi, its grey is within 1 level of the 30/59/11
// grey of its own colour page everywhere but in the blended group (up to 5 levels, as it blends
// in grey rather than in colour). Resampled images and stepped gradients add a few levels more.
constexpr int kToneTolerance = 8;
// 1-bit pages: the tone of 8 x 8 cells. An edge one pixel off moves a cell's tone by up to 32
// levels (a row of 8 of its 64 dots), a different screen of a flat tone by a few.
constexpr uint32_t kCell = 8;
constexpr double kCellTolerance = 40;

struct Fixture {
  const char* file;
  int pages;
  double max_fraction;  // differing pixels (after the dilation) allowed, as a fraction of the page
  double max_cells_off;  // 1-bit pages: cells whose tone is off, as a fraction of the cells
};

// Pixels that differ after a one-pixel dilation should be none; the bounds leave room for what the
// two renderers are free to do differently (hinted glyphs against unhinted outlines, a pixel
// centre on an edge), not for a missing or misplaced shape.
constexpr double kPixels = 0.005, kCells = 0.01;
const Fixture fixtures[] = {
    {"text_truetype.pdf", 1, kPixels, kCells},
    {"text_cff.pdf", 1, kPixels, kCells},
    {"text_type1.pdf", 1, kPixels, kCells},
    {"text_type3.pdf", 1, kPixels, kCells},
    {"text_matrix.pdf", 1, kPixels, kCells},
    {"text_invisible.pdf", 1, kPixels, kCells},
    {"fill_rules.pdf", 1, kPixels, kCells},
    {"strokes.pdf", 1, kPixels, kCells},
    {"clip_nested.pdf", 1, kPixels, kCells},
    {"image_axis.pdf", 1, kPixels, kCells},
    {"image_rotated.pdf", 1, kPixels, kCells},
    {"image_skewed.pdf", 1, kPixels, kCells},
    {"image_smask.pdf", 1, kPixels, kCells},
    {"image_stencil.pdf", 1, kPixels, kCells},
    {"shading_axial.pdf", 1, kPixels, kCells},
    {"shading_radial.pdf", 1, kPixels, kCells},
    {"shading_axial_rotated.pdf", 1, kPixels, kCells},
    {"group_alpha_blend.pdf", 1, kPixels, kCells},
    {"pattern_tiling.pdf", 1, kPixels, kCells},
    {"mixed_3pages.pdf", 3, kPixels, kCells},
    {"damaged_xref.pdf", 3, kPixels, kCells},
    // A real document nobody here wrote: the bundled example, every page. Its page 22 (a figure
    // of sample slides) differs in 0.6 % of its pixels: the slides' italic text is a Type 3 font
    // whose glyphs are outlines, which pdfrip fills by pixel centres, as any path, and MuPDF
    // draws heavier. Every other page stays within 0.2 %.
    {"examples/xfig-howto.pdf", 24, 2 * kPixels, kCells},
};

struct Format {
  const char* name;  // pdfrip's -f
  const char* ours;  // extension of pdfrip's pages
  const char* reference;  // extension of mutool's pages: grey for 1-bit pages, to compare tones
};
const Format formats[] = {{"mono", "pbm", "pgm"}, {"grey", "pgm", "pgm"}, {"rgb", "ppm", "ppm"}};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The first `mutool` on PATH, or empty.
std::string find_mutool() {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "mutool";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pdf-reference-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }
  bool empty() const { return fs::is_empty(path_); }

 private:
  std::string path_;
};

// Runs a command line, standard error to a file; its exit status, -1 when it did not exit.
int run(const std::string& command, const TempFolder& tmp, std::string& err) {
  const std::string err_file = tmp.file("stderr.txt");
  const int raw = std::system((command + " </dev/null >/dev/null 2>" + quoted(err_file)).c_str());
  std::ifstream in(err_file);
  err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(err_file);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A fixture of tests/data/pdf, or a file of examples/ named by that folder.
std::string fixture_path(const char* file) {
  const std::string name = file;
  if (name.rfind("examples/", 0) == 0) return std::string(EXAMPLES_DIR) + name.substr(8);
  return std::string(PDF_FIXTURES_DIR) + "/" + file;
}

// pdfrip's pages of `file`, written as `stem-N.ext` in `tmp`.
int rip(const TempFolder& tmp, const std::string& file, const Format& f, const std::string& band,
        const std::string& stem, std::string& err) {
  return run(quoted(PDFRIP_PATH) + " " + quoted(file) + " -f " + f.name + " -r " + std::to_string(kResolution) +
                 " -b " + band + " -q -o " + quoted(tmp.file(stem + "-%d." + f.ours)),
             tmp, err);
}

Raster read_page(const std::string& path) {
  std::string error;
  std::vector<Raster> pages = read_pnm_pages(path, error);
  EXPECT_EQ(pages.size(), 1u) << error;
  return pages.empty() ? Raster{} : pages.front();
}

class AgainstReference : public testing::TestWithParam<Fixture> {};

TEST_P(AgainstReference, AgreesExceptOnEdgesAPixelWide) {
  const Fixture& fx = GetParam();
  const std::string mutool = find_mutool();
  ASSERT_FALSE(mutool.empty()) << "mutool is not on PATH (Debian's mupdf-tools)";
  const std::string file = fixture_path(fx.file);
  ASSERT_TRUE(fs::exists(file)) << file;
  for (const Format& f : formats) {
    TempFolder tmp;
    std::string err;
    ASSERT_EQ(rip(tmp, file, f, "128", "ours", err), 0) << fx.file << " " << f.name << ": " << err;
    ASSERT_EQ(run(quoted(mutool) + " draw -q -A 0 -r " + std::to_string(kResolution) + " -o " +
                      quoted(tmp.file(std::string("ref-%d.") + f.reference)) + " " + quoted(file),
                  tmp, err),
              0)
        << fx.file << ": " << err;
    for (int page = 1; page <= fx.pages; ++page) {
      const std::string n = std::to_string(page);
      const Raster ours = read_page(tmp.file("ours-" + n + "." + f.ours));
      const Raster ref = read_page(tmp.file("ref-" + n + "." + f.reference));
      ASSERT_NEAR(double(ours.width), double(ref.width), 1.0) << fx.file << " page " << n;
      ASSERT_NEAR(double(ours.height), double(ref.height), 1.0) << fx.file << " page " << n;
      if (ours.bilevel) {
        const ToneComparison t = compare_screened(ours, ref, kCell, kCellTolerance);
        std::printf(
            "%-26s %-4s page %d: %zu of %zu cells off by more than %.0f (worst %.1f); "
            "black and white: %zu of %zu dots differ (%.3f %%)\n",
            fx.file, f.name, page, t.cells_off, t.cells, kCellTolerance, t.worst, t.pure.differing, t.pure.compared,
            100 * t.pure.fraction());
        EXPECT_LE(double(t.cells_off), fx.max_cells_off * double(t.cells)) << fx.file << " page " << n;
        EXPECT_LE(t.pure.fraction(), fx.max_fraction) << fx.file << " page " << n;
      } else {
        const Difference d = dilated_difference(ours, ref, kToneTolerance);
        std::printf("%-26s %-4s page %d: %zu of %zu pixels differ (%.3f %%)\n", fx.file, f.name, page, d.differing,
                    d.compared, 100 * d.fraction());
        EXPECT_LE(d.fraction(), fx.max_fraction) << fx.file << " " << f.name << " page " << n;
      }
    }
    EXPECT_FALSE(fs::exists(tmp.file("ours-" + std::to_string(fx.pages + 1) + "." + f.ours)))
        << fx.file << ": more pages than the document has";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AgainstReference, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The band height changes nothing: screens, patterns, clips and images are anchored to the page.
TEST(BandHeights, SamePixelsInEveryBandHeight) {
  const char* files[] = {"mixed_3pages.pdf",   "clip_nested.pdf", "image_rotated.pdf",
                         "shading_radial.pdf", "text_type3.pdf",  "group_alpha_blend.pdf"};
  for (const char* name : files) {
    const std::string file = fixture_path(name);
    ASSERT_TRUE(fs::exists(file)) << file;
    for (const Format& f : formats) {
      TempFolder tmp;
      std::string err;
      ASSERT_EQ(rip(tmp, file, f, "page", "whole", err), 0) << name << " " << f.name << ": " << err;
      for (const char* band : {"1", "37", "128"}) {
        const std::string stem = std::string("band") + band;
        ASSERT_EQ(rip(tmp, file, f, band, stem, err), 0) << name << " " << f.name << " -b " << band << ": " << err;
        for (int page = 1; fs::exists(tmp.file("whole-" + std::to_string(page) + "." + f.ours)); ++page) {
          const std::string n = std::to_string(page) + "." + f.ours;
          const std::string whole = bytes_of(tmp.file("whole-" + n));
          EXPECT_FALSE(whole.empty());
          EXPECT_TRUE(bytes_of(tmp.file(stem + "-" + n)) == whole)
              << name << " " << f.name << " page " << page << ": bands of " << band << " rows differ from one band";
        }
      }
    }
  }
}

// A file that cannot be repaired, and one whose password is not given: an error, no page written.
TEST(Refused, UnrepairableAndLockedFilesFailLeavingNothing) {
  for (const char* name : {"damaged_truncated.pdf", "encrypted_rc4.pdf"}) {
    const std::string file = fixture_path(name);
    ASSERT_TRUE(fs::exists(file)) << file;
    TempFolder tmp;
    std::string err;
    EXPECT_NE(rip(tmp, file, formats[1], "128", "page", err), 0) << name;
    EXPECT_FALSE(err.empty()) << name;
    EXPECT_TRUE(tmp.empty()) << name << ": a page was left behind";
  }
}

}  // namespace
