// The pdfrip command as people run it: pages of small documents written here, the options, the
// exit status and one-line errors naming the page, nothing left behind when a page fails, the
// stamps on every page, and the same pixels whatever the band height.
#include <algorithm>
#include <cstdio>

#include "page_job.h"
#include "render_support.h"
#include "small_pdf.h"

namespace {

using namespace riprender_test;
using small_pdf::document;

// Runs pdfrip with `args` (already quoted where needed); `whole` when `args` is the whole command.
Outcome pdfrip(const TempFolder& tmp, const std::string& args, bool whole = false) {
  return run_command(tmp, (whole ? "" : quoted(PDFRIP_PATH) + " ") + args);
}

// Fills, a stroke with round caps, text and a grey, on a page of 170 x 120 points.
const std::string kDrawing =
    "0.2 0.5 0.8 rg 20 20 100 50 re f 1 0 0 RG 4 w 1 J 1 j 10 80 m 60 110 l 110 80 l S "
    "0.5 g 125 10 35 100 re f BT /F1 18 Tf 0 g 20 95 Td (Band) Tj ET";

std::string write_document(const TempFolder& tmp, const std::string& name, const std::string& bytes) {
  const std::string path = tmp.file(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

const std::string modules = " --module " + quoted(MORVANE_MODULE_PATH) + " --dither " + quoted(DITHER_MODULE_PATH);

TEST(PdfripOptions, PageListsAndOutputNames) {
  std::vector<int> pages;
  EXPECT_TRUE(pdfrip::parse_page_list("1-3,7", pages));
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 7}));
  EXPECT_TRUE(pdfrip::parse_page_list("4", pages));
  EXPECT_EQ(pages, (std::vector<int>{4}));
  for (const char* bad : {"", "0", "3-1", "1,", ",1", "1-", "a", "1-2-3", "1 2", "99999999999"})
    EXPECT_FALSE(pdfrip::parse_page_list(bad, pages)) << bad;

  std::string name;
  EXPECT_TRUE(pdfrip::output_name("page-%d.png", 12, name));
  EXPECT_EQ(name, "page-12.png");
  EXPECT_TRUE(pdfrip::output_name("100%%-%d.pgm", 3, name));
  EXPECT_EQ(name, "100%-3.pgm");
  EXPECT_TRUE(pdfrip::output_name("one.png", 3, name));
  EXPECT_EQ(name, "one.png");
  for (const char* bad : {"%s.png", "%d-%d.png", "50%.png", "%"})
    EXPECT_FALSE(pdfrip::output_name(bad, 1, name)) << bad;
}

TEST(PdfripCommand, UsageErrorsExitWithTwoAndOneLine) {
  TempFolder tmp;
  const std::string doc = quoted(write_document(tmp, "doc.pdf", document({kDrawing, kDrawing})));
  const std::string out = " -o " + quoted(tmp.file("page-%d.png"));
  const std::pair<std::string, const char*> cases[] = {
      {"", "no document given"},
      {doc, "no output given"},
      {doc + out + " --pages 2-1", "page list"},
      {doc + out + " --watermark-merge sideways", "overlay, blend or underlay"},
      {doc + " -o " + quoted(tmp.file("%s.png")), "one %d"},
      {doc + " -o " + quoted(tmp.file("one.png")), "needs %d"},
      {doc + out + " --pages 3", "page 3: the document has 2 pages"},
      {quoted(tmp.file("missing.pdf")) + out, "cannot open the document"},
  };
  for (const auto& [args, expected] : cases) {
    Outcome r = pdfrip(tmp, args + modules);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(expected), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(tmp.file("page-1.png")));
}

// A document MuPDF cannot make sense of is refused; a page too large to render fails the job
// naming the page, and the pages rendered before it are taken back.
TEST(PdfripCommand, BadDocumentsAndPagesLeaveNothing) {
  TempFolder tmp;
  const std::string junk = quoted(write_document(tmp, "junk.pdf", "%PDF-1.4\nthis is not a document\n"));
  Outcome r = pdfrip(tmp, junk + " -o " + quoted(tmp.file("j-%d.png")) + modules);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("junk.pdf"), std::string::npos) << r.err;

  std::string doc = document({kDrawing});
  // The second page's MediaBox is 20 000 points wide: about 7 metres.
  std::string huge = document({kDrawing, kDrawing});
  const std::string box = "/MediaBox [0 0 170 120] /Contents 6";
  ASSERT_NE(huge.find(box), std::string::npos);
  huge.replace(huge.find(box), box.size(), "/MediaBox [0 0 20000 120] /Contents 6");
  const std::string path = quoted(write_document(tmp, "huge.pdf", huge));
  r = pdfrip(tmp, path + " -r 72 -o " + quoted(tmp.file("h-%d.png")) + modules);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("page 2: the page is larger than"), std::string::npos) << r.err;
  for (const auto& entry : fs::directory_iterator(tmp.path()))
    if (entry.path().extension() != ".pdf") ADD_FAILURE() << "left behind: " << entry.path();
}

// An encrypted document opens with its password from a file or the environment, and with a
// wrong one fails as with none; the password is never taken from the command line.
TEST(PdfripCommand, EncryptedDocumentsTakeTheirPassword) {
  TempFolder tmp;
  const std::string doc = quoted(PDF_FIXTURES_DIR "/encrypted_rc4.pdf");
  const std::string out = " -r 72 -o " + quoted(tmp.file("e-%d.png")) + modules;
  std::ofstream(tmp.file("right.txt")) << "morvane\n";
  std::ofstream(tmp.file("wrong.txt")) << "guess\n";
  Outcome r = pdfrip(tmp, doc + out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("give its password"), std::string::npos) << r.err;
  r = pdfrip(tmp, doc + " --password-file " + quoted(tmp.file("wrong.txt")) + out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("password is wrong"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp.file("e-1.png")));
  r = pdfrip(tmp, doc + " --password-file " + quoted(tmp.file("right.txt")) + out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp.file("e-1.png")));
  fs::remove(tmp.file("e-1.png"));
  r = pdfrip(tmp, "--password morvane " + doc + out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option --password"), std::string::npos) << r.err;
  r = pdfrip(tmp, "env PDFRIP_PASSWORD=morvane " + quoted(PDFRIP_PATH) + " " + doc + out, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp.file("e-1.png")));
}

// A picture that cannot be decoded is left out with a warning naming the page; the page is
// still drawn.
TEST(PdfripCommand, BrokenPictureWarnsAndThePageRenders) {
  TempFolder tmp;
  const std::string broken = "q 60 0 0 40 20 20 cm BI /W 8 /H 8 /CS /RGB /BPC 8 /F /Fl ID xx\x01\x02not-deflate EI Q";
  const std::string doc = quoted(write_document(tmp, "broken.pdf", document({kDrawing + " " + broken})));
  Outcome r = pdfrip(tmp, doc + " -r 72 -o " + quoted(tmp.file("b.pnm")) + modules);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("broken.pdf: page 1: warning: "), std::string::npos) << r.err;
  Png page;
  ASSERT_TRUE(read_pnm(tmp.file("b.pnm"), page));
  EXPECT_EQ(page.rgb(100, 55), 0xCC8033u) << "the fill beside the picture";
}

// Every page of the document as one stream of PNM images on standard output, in each format.
TEST(PdfripCommand, StreamsEveryPageAsPnm) {
  TempFolder tmp;
  const std::string doc = quoted(write_document(tmp, "doc.pdf", document({kDrawing, kDrawing, kDrawing})));
  for (const char* format : {"mono", "grey", "rgb"}) {
    Outcome r = pdfrip(tmp, doc + " -r 72 -f " + format + " -o -" + modules);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string magic = std::string(format) == "mono" ? "P4" : std::string(format) == "grey" ? "P5" : "P6";
    size_t pages = 0;
    for (size_t at = r.out.find(magic + "\n170 120\n"); at != std::string::npos;
         at = r.out.find(magic + "\n170 120\n", at + 1))
      ++pages;
    EXPECT_EQ(pages, 3u) << format;
  }
}

// The page's pixels are the same for any band height, with and without the stamps, and the
// stamps put ink where they belong: the watermark across the centre, the date line at the foot.
TEST(PdfripCommand, BandsAndStamps) {
  TempFolder tmp;
  const std::string doc = quoted(write_document(tmp, "doc.pdf", document({kDrawing})));
  for (const char* format : {"mono", "grey", "rgb"}) {
    for (const char* stamps : {"", " --watermark DRAFT --date --watermark-size 40"}) {
      std::string first;
      for (const char* band : {"1", "37", "128", "page"}) {
        const std::string out = tmp.file(std::string("b-") + band + ".pnm");
        Outcome r = pdfrip(tmp, doc + " -r 150 -f " + format + " -b " + band + stamps + " -o " + quoted(out) + modules);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string pixels = read_text(out);
        if (first.empty()) first = pixels;
        EXPECT_TRUE(pixels == first) << format << " bands of " << band << stamps;
      }
    }
  }
  const std::string plain = tmp.file("plain.pnm"), stamped = tmp.file("stamped.pnm");
  ASSERT_EQ(pdfrip(tmp, doc + " -r 150 -f grey -o " + quoted(plain) + modules).status, 0);
  ASSERT_EQ(
      pdfrip(tmp, doc + " -r 150 -f grey --watermark DRAFT --watermark-size 40 --date -o " + quoted(stamped) + modules)
          .status,
      0);
  Png a, b;
  ASSERT_TRUE(read_pnm(plain, a) && read_pnm(stamped, b));
  auto changed = [&](long x0, long y0, long x1, long y1) {
    long n = 0;
    for (long y = y0; y < y1; ++y)
      for (long x = x0; x < x1; ++x) n += a.rgb(x, y) != b.rgb(x, y);
    return n;
  };
  const long w = a.width, h = a.height;
  EXPECT_GT(changed(w / 3, h / 3, 2 * w / 3, 2 * h / 3), 100) << "the watermark";
  EXPECT_GT(changed(w / 2, h - h / 8, w, h), 50) << "the date line";
  EXPECT_EQ(changed(0, 0, w / 5, h / 8), 0) << "the top-left corner";
}

}  // namespace
