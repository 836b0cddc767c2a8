// The page as a PDF: the file's structure read back by a small reader of its own (the
// cross-reference offsets land on their objects, every reference has its object, every stream
// holds exactly its /Length of bytes), and the page's content: device-pixel user space, the
// pictures' pixels, the pattern cells, the shadings' axes and the raster operations' plans.
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_pdf.h"
#include "page_script.h"

namespace {

using namespace riprender;

const std::string kExamples = EXAMPLES_DIR;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PageScript script_of(const std::string& text) {
  ScriptError error;
  auto script = parse_page_script(text, kExamples, error);
  EXPECT_TRUE(script) << error.text();
  return script ? *script : PageScript{};
}

// The whole number written right after `key` in `text`, or -1.
long number_after(const std::string& text, const std::string& key, size_t from = 0) {
  const size_t at = text.find(key, from);
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at + key.size()]))) return -1;
  return std::stol(text.substr(at + key.size()));
}

// The object numbers of every "N 0 R" in `text`.
std::vector<int> references(const std::string& text) {
  std::vector<int> out;
  for (size_t at = text.find(" 0 R"); at != std::string::npos; at = text.find(" 0 R", at + 1)) {
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start < at) out.push_back(std::stoi(text.substr(start, at - start)));
  }
  return out;
}

bool xref_entry(const std::string& entry) {
  if (entry.size() != 20 || entry.substr(10) != " 00000 n \n") return false;
  for (size_t i = 0; i < 10; ++i)
    if (!std::isdigit(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

struct PdfObject {
  std::string dictionary;  // the object up to its stream, or all of it
  std::string stream;      // the stream's bytes, as /Length counts them
  bool has_stream = false;
};

// Reads the file through its cross-reference table, failing the test on every fault in the
// structure; returns the objects by number.
std::map<int, PdfObject> read_pdf(const std::string& pdf) {
  std::map<int, PdfObject> objects;
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  const size_t startxref = pdf.rfind("startxref\n");
  if (startxref == std::string::npos) {
    ADD_FAILURE() << "no startxref";
    return objects;
  }
  const size_t xref = std::stoul(pdf.substr(startxref + 10));
  if (pdf.compare(xref, 7, "xref\n0 ") != 0) {
    ADD_FAILURE() << "startxref does not point at the table";
    return objects;
  }
  size_t at = xref + 7;
  const int count = std::stoi(pdf.substr(at));
  at = pdf.find('\n', at) + 1;
  EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
  for (int n = 1; n < count; ++n) {
    const std::string entry = pdf.substr(at + 20 * size_t(n), 20);
    EXPECT_TRUE(xref_entry(entry)) << "entry " << n << ": " << entry;
    const size_t offset = std::stoul(entry);
    const std::string head = std::to_string(n) + " 0 obj\n";
    if (pdf.compare(offset, head.size(), head) != 0) {
      ADD_FAILURE() << "object " << n << " is not at its offset " << offset;
      continue;
    }
    const size_t body = offset + head.size();
    PdfObject& object = objects[n];
    const size_t stream = pdf.find(">>\nstream\n", body), end = pdf.find("\nendobj\n", body);
    if (stream != std::string::npos && stream < end) {
      object.has_stream = true;
      object.dictionary = pdf.substr(body, stream + 2 - body);
      const size_t length_at = object.dictionary.rfind("/Length ");
      const long length = number_after(object.dictionary, "/Length ", length_at == std::string::npos ? 0 : length_at);
      if (length < 0 || object.dictionary.substr(length_at + 8) != std::to_string(length) + " >>") {
        ADD_FAILURE() << "object " << n << ": a stream without its length";
        continue;
      }
      const size_t data = stream + 10;
      EXPECT_EQ(pdf.compare(data + size_t(length), 18, "\nendstream\nendobj\n"), 0) << "object " << n << ": stream length";
      object.stream = pdf.substr(data, size_t(length));
    } else {
      object.dictionary = pdf.substr(body, end - body);
    }
  }
  const std::string trailer = pdf.substr(pdf.rfind("trailer\n"));
  EXPECT_NE(trailer.find("/Size " + std::to_string(count) + " "), std::string::npos);
  // Every reference names an object of the file; the root is the catalog.
  const long root = number_after(trailer, "/Root ");
  EXPECT_TRUE(objects.count(int(root)) && objects[int(root)].dictionary.find("/Type /Catalog") != std::string::npos)
      << trailer;
  for (const auto& [n, object] : objects)
    for (int r : references(object.dictionary))
      EXPECT_TRUE(objects.count(r)) << "object " << n << " refers to missing " << r;
  return objects;
}

std::string inflate(const std::string& data, size_t expected) {
  std::string out(expected + 1, '\0');
  uLongf size = uLongf(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       uLong(data.size())),
            Z_OK);
  out.resize(size);
  return out;
}

std::string pdf_of(const PageScript& script, RopMode rops = RopMode::BlendModes) {
  std::string pdf, error;
  PdfOptions options;
  options.rops = rops;
  EXPECT_TRUE(write_page_pdf(script, options, pdf, error)) << error;
  return pdf;
}

const PdfObject* find_object(const std::map<int, PdfObject>& objects, const std::string& part) {
  for (const auto& [n, object] : objects)
    if (object.dictionary.find(part) != std::string::npos) return &object;
  return nullptr;
}

const std::string& page_content(const std::map<int, PdfObject>& objects) {
  static const std::string none;
  const PdfObject* page = find_object(objects, "/Type /Page ");
  const long content = page ? number_after(page->dictionary, "/Contents ") : -1;
  if (!objects.count(int(content))) return none;
  return objects.at(int(content)).stream;
}

TEST(PagePdf, BlankPageIsTheDeviceSpaceAlone) {
  const auto objects = read_pdf(pdf_of(script_of(R"({"page": {"size": "A4", "resolution": 600}, "operations": []})")));
  ASSERT_EQ(objects.size(), 4u);  // catalog, pages, page, content
  // A4 rounded to the renderer's 4961 x 7016 pixels; one unit a device pixel, y downwards.
  EXPECT_NE(find_object(objects, "/MediaBox [0 0 595.32 841.92]"), nullptr);
  EXPECT_EQ(page_content(objects), "0.12 0 0 -0.12 0 841.92 cm\n");
}

TEST(PagePdf, ExamplePageHasEveryOperationAsItsObject) {
  const auto objects = read_pdf(pdf_of(script_of(read_file(kExamples + "/page.json"))));
  const std::string& content = page_content(objects);
  std::map<std::string, int> kinds;
  for (const auto& [n, object] : objects)
    for (const char* kind : {"/Subtype /Image", "/PatternType 1", "/ShadingType 2", "/Type /ExtGState"})
      kinds[kind] += object.dictionary.find(kind) != std::string::npos;
  // The photograph once for copies and stretches, once for the blend; a cell image per pattern
  // (four pattern fills and the pattern-filled path); the seal of the bitmap watermark and its
  // transparency as a soft mask.
  EXPECT_EQ(kinds["/Subtype /Image"], 2 + 5 + 2);
  EXPECT_EQ(kinds["/PatternType 1"], 5);
  EXPECT_EQ(kinds["/ShadingType 2"], 3);
  EXPECT_NE(find_object(objects, "/ca 0.627451 /CA 0.627451"), nullptr);
  EXPECT_NE(find_object(objects, "/BM /Difference"), nullptr);  // 0x5A5A
  EXPECT_NE(find_object(objects, "/BM /Multiply"), nullptr);    // 0xA0A0

  // The photograph's pixels, red first, its top row first: compared with the bitmap file
  // (24-bit, bottom-up rows of 1920 bytes after a 54-byte header).
  const PdfObject* photo = find_object(objects, "/Width 640 /Height 542 /ColorSpace /DeviceRGB");
  ASSERT_NE(photo, nullptr);
  const std::string pixels = inflate(photo->stream, 640 * 542 * 3), bmp = read_file(kExamples + "/fig-640x542.bmp");
  ASSERT_EQ(pixels.size(), 640u * 542 * 3);
  for (long y : {0L, 300L, 541L})
    for (long x : {0L, 17L, 639L})
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(pixels[size_t((y * 640 + x) * 3 + c)], bmp[size_t(54 + (541 - y) * 1920 + 3 * x + 2 - c)])
            << x << ", " << y << " channel " << c;

  // Placement in device pixels: the copy at its own size from (140 mm, 20 mm), the stretch
  // over its rectangle, the clip as rectangles.
  EXPECT_NE(content.find("640 0 0 -542 3307 1014 cm /Im1 Do"), std::string::npos) << content;
  EXPECT_NE(content.find("2599 0 0 -2201 354 2673 cm /Im1 Do"), std::string::npos);
  EXPECT_NE(content.find("354 5528 2008 165 re\nW n\n"), std::string::npos);
  // The horizontal gradient's axis from the first column's centre to the one after the last.
  EXPECT_NE(find_object(objects, "/Coords [354.5 2882 4606.5 2882] /Function << /FunctionType 2 /Domain [0 1] "
                                 "/C0 [0.117647 0.313725 0.784314] /C1 [0.941176 0.752941 0.12549] /N 1 >>"),
            nullptr);

  // Pattern cells: 8 x 8 pattern pixels, 4 device pixels each at 600 dpi, from the page's corner.
  EXPECT_NE(find_object(objects, "/BBox [0 0 32 32] /XStep 32 /YStep 32 /Matrix [0.12 0 0 -0.12 0 841.92]"), nullptr);
  // NOT pattern (0x0F0F): the cell of rows "10", "01" with its colours inverted; #c03080 first.
  const PdfObject* inverted = find_object(objects, "/Width 8 /Height 8 /ColorSpace /DeviceRGB");
  ASSERT_NE(inverted, nullptr);
  const std::string cell = inflate(inverted->stream, 8 * 8 * 3);
  ASSERT_EQ(cell.size(), 8u * 8 * 3);
  EXPECT_EQ(cell.substr(0, 3), std::string("\x3f\xcf\x7f"));
  EXPECT_EQ(cell.substr(3 * 3, 3), std::string("\x3f\xcf\x7f"));  // the same pattern pixel
  EXPECT_EQ(cell.substr(4 * 3, 3), std::string("\xff\xff\xff"));  // black inverted
}

// Raster operations on a fill of #102030 (or the photograph at its size): what the content draws.
TEST(PagePdf, RasterOperationsBecomeTheirPlans) {
  struct Case {
    const char* op;
    const char* rop4;
    RopMode mode;
    std::vector<std::string> present, absent;
  };
  const std::string colour = "0.062745 0.12549 0.188235 rg", inverse = "0.937255 0.87451 0.811765 rg";
  const Case cases[] = {
      {"fill", "0xF0F0", RopMode::BlendModes, {colour}, {"/BM"}},
      {"fill", "0x0F0F", RopMode::BlendModes, {inverse}, {"/BM", colour}},
      {"fill", "0x0000", RopMode::BlendModes, {"0 0 0 rg"}, {colour}},
      {"fill", "0xFFFF", RopMode::BlendModes, {"1 1 1 rg"}, {colour}},
      {"fill", "0xAAAA", RopMode::BlendModes, {}, {" f\n"}},
      {"fill", "0x5A5A", RopMode::BlendModes, {"gs\n" + colour}, {}},
      {"fill", "0x5A5A", RopMode::Opaque, {colour}, {" gs"}},
      {"fill", "0xA5A5", RopMode::BlendModes, {"gs\n" + inverse}, {}},
      {"fill", "0x5555", RopMode::BlendModes, {"gs\n1 1 1 rg"}, {}},
      {"fill", "0x5050", RopMode::BlendModes, {colour}, {" gs"}},  // two passes: drawn as a copy
      {"image", "0xCCCC", RopMode::BlendModes, {"/Im1 Do"}, {" gs"}},
      {"image", "0x8888", RopMode::BlendModes, {"gs\n640 0 0 -542"}, {}},
      {"image", "0x3333", RopMode::BlendModes, {"/Im1 Do"}, {" gs"}},
  };
  for (const Case& c : cases) {
    const std::string op = std::string(c.op) == "fill"
                               ? R"({"op": "fill", "rect": [10, 10, 20, 20], "colour": "#102030", "rop4": ")" +
                                     std::string(c.rop4) + "\"}"
                               : R"({"op": "image", "rect": [10, 10], "file": "fig-640x542.bmp", "rop4": ")" +
                                     std::string(c.rop4) + "\"}";
    const auto objects = read_pdf(pdf_of(script_of(R"({"page": {"resolution": 600}, "operations": [)" + op + "]}"), c.mode));
    const std::string& content = page_content(objects);
    const std::string what = std::string(c.op) + " " + c.rop4 + (c.mode == RopMode::Opaque ? " opaque" : "") + ":\n" + content;
    for (const std::string& s : c.present) EXPECT_NE(content.find(s), std::string::npos) << what << "\nlacks " << s;
    for (const std::string& s : c.absent) EXPECT_EQ(content.find(s), std::string::npos) << what << "\nhas " << s;
  }
  // The blend modes behind the plans, and the inverted picture by its decode array.
  auto blend_of = [](const char* rop4) {
    const std::string op = R"({"op": "fill", "rect": [10, 10, 20, 20], "colour": "#102030", "rop4": ")" + std::string(rop4) + "\"}";
    const auto objects = read_pdf(pdf_of(script_of(R"({"operations": [)" + op + "]}")));
    const PdfObject* state = find_object(objects, "/Type /ExtGState");
    return state ? state->dictionary : std::string();
  };
  EXPECT_NE(blend_of("0xA0A0").find("/BM /Multiply"), std::string::npos);
  EXPECT_NE(blend_of("0xFAFA").find("/BM /Screen"), std::string::npos);
  EXPECT_NE(blend_of("0x5A5A").find("/BM /Difference"), std::string::npos);
  const auto inverted = read_pdf(pdf_of(script_of(
      R"({"operations": [{"op": "image", "rect": [10, 10], "file": "fig-640x542.bmp", "rop4": "0x3333"}]})")));
  EXPECT_NE(find_object(inverted, "/Decode [1 0 1 0 1 0]"), nullptr);
}

// Grey and 1-bit pages: every colour as the renderer's grey (30, 59, 11, rounded down), inverted
// after the conversion as the band's value is.
TEST(PagePdf, GreyPagesTakeTheRenderersGrey) {
  for (const char* format : {"grey", "mono"}) {
    const auto objects = read_pdf(pdf_of(script_of(std::string(R"({"page": {"resolution": 600, "format": ")") + format + R"("}, "operations": [
        {"op": "fill", "rect": [10, 10, 20, 20], "colour": "#20a040"},
        {"op": "fill", "rect": [10, 10, 20, 20], "colour": "#20a041", "rop4": "0x0F0F"},
        {"op": "gradient", "rect": [10, 30, 20, 40], "from": "#ff0000", "to": "#0000ff"},
        {"op": "pattern", "rect": [10, 50, 20, 60], "rows": ["01"], "colours": ["#ffffff", "#c03080"], "rop4": "0x0F0F"},
        {"op": "image", "rect": [10, 70], "file": "fig-640x542.bmp"}]})")));
    const std::string& content = page_content(objects);
    // 0.3 * 32 + 0.59 * 160 + 0.11 * 64 = 111.04: 111; the second 255 - 111.
    EXPECT_NE(content.find("0.435294 g\n"), std::string::npos) << format << ":\n" << content;
    EXPECT_NE(content.find("0.564706 g\n"), std::string::npos) << format;
    EXPECT_EQ(content.find(" rg\n"), std::string::npos) << format;
    EXPECT_NE(find_object(objects, "/ShadingType 2 /ColorSpace /DeviceGray"), nullptr) << format;
    EXPECT_NE(find_object(objects, "/C0 [0.298039] /C1 [0.109804]"), nullptr) << format;  // 76 and 28

    // The pattern's cell: white and #c03080 (grey 100) inverted to 0 and 155.
    const PdfObject* cell = find_object(objects, "/Width 8 /Height 4 /ColorSpace /DeviceGray");
    ASSERT_NE(cell, nullptr) << format;
    const std::string cell_grey = inflate(cell->stream, 8 * 4);
    ASSERT_EQ(cell_grey.size(), 32u);
    EXPECT_EQ(uint8_t(cell_grey[0]), 0);
    EXPECT_EQ(uint8_t(cell_grey[4]), 155);

    const PdfObject* photo = find_object(objects, "/Width 640 /Height 542 /ColorSpace /DeviceGray");
    ASSERT_NE(photo, nullptr) << format;
    const std::string grey = inflate(photo->stream, 640 * 542), bmp = read_file(kExamples + "/fig-640x542.bmp");
    ASSERT_EQ(grey.size(), 640u * 542);
    const auto* top_left = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + 541 * 1920;  // blue, green, red
    EXPECT_EQ(uint8_t(grey[0]), (30 * top_left[2] + 59 * top_left[1] + 11 * top_left[0]) / 100);
  }
}

TEST(PagePdf, UnreadablePictureNamesTheOperation) {
  const PageScript script = script_of(
      R"({"operations": [{"op": "fill", "rect": [1, 1, 2, 2], "colour": "#000000"},
        {"op": "image", "rect": [10, 10], "file": "no-such-picture.bmp"}]})");
  std::string pdf, error;
  EXPECT_FALSE(write_page_pdf(script, PdfOptions{}, pdf, error));
  EXPECT_NE(error.find("line 2: operations[1].file:"), std::string::npos) << error;
}

// Paths: points rounded to 28.4 as the renderer rounds them, the fill rule, the stroke's state
// in device pixels, the pattern as the page's tiling pattern, mixes as raster operations, and
// cosmetic lines one pixel wide or as wide as the module's widening.
TEST(PagePdf, PathsAreFiguresWithTheirStroke) {
  const auto objects = read_pdf(pdf_of(script_of(R"({"page": {"resolution": 600}, "operations": [
    {"op": "path", "figures": [{"points": [[10, 20], [30, 20], {"bezier": [[40, 0], [50, 40], [60, 25]]}], "closed": true}],
     "stroke": {"colour": "#ff0000", "width": 0.5, "join": "bevel", "cap": "square", "miter_limit": 3, "dash": [2, 1]},
     "fill": {"rows": ["01", "10"], "colours": ["#000000", "#ffffff"]}, "fill_rule": "winding"},
    {"op": "path", "figures": [{"points": [[10, 20], [30, 20]]}], "fill": {"colour": "#00ff00"}, "mix": "0x0707"},
    {"op": "path", "figures": [{"points": [[10, 20], [30, 20]]}], "stroke": {}}]})")));
  const std::string& content = page_content(objects);
  // 10 and 20 mm at 600 dpi: 236.22 and 472.44 pixels, 3780 / 16 and 7559 / 16 in 28.4.
  EXPECT_NE(content.find("236.25 472.4375 m 708.6875 472.4375 l 944.875 0 1181.125 944.875 1417.3125 590.5625 c h\nB\n"),
            std::string::npos) << content;
  EXPECT_NE(content.find("/Pattern cs /P1 scn\n1 0 0 RG\n11.811024 w 2 J 2 j 3 M [47.244094 23.622047] 0 d\n"),
            std::string::npos) << content;
  EXPECT_NE(find_object(objects, "/PatternType 1"), nullptr);
  // Mix 7 (XOR pen) reads the page: drawn as Difference; an open figure filled under even-odd.
  EXPECT_NE(find_object(objects, "/BM /Difference"), nullptr);
  EXPECT_NE(content.find("gs\n0 1 0 rg\n236.25 472.4375 m 708.6875 472.4375 l\nf*\n"), std::string::npos) << content;
  EXPECT_NE(content.find("1 w 0 J 0 j\n236.25 472.4375 m 708.6875 472.4375 l\nS\n"), std::string::npos) << content;

  struct Widening {
    int dpi;
    const char* state;
  } widenings[] = {{300, "2 w 1 J 1 j\n"}, {600, "2 w 2 J 0 j\n"}, {1200, "4 w 1 J 1 j\n"}};
  for (const Widening& w : widenings) {
    const std::string text = R"({"page": {"resolution": )" + std::to_string(w.dpi) +
                             R"(}, "driver": {"thin_line_mode": true}, "operations": [
      {"op": "path", "figures": [{"points": [[10, 20], [30, 20]]}], "stroke": {}},
      {"op": "path", "figures": [{"points": [[10, 20], [30, 20]]}], "stroke": {"dash": [1]}}]})";
    const std::string thin = page_content(read_pdf(pdf_of(script_of(text))));
    EXPECT_NE(thin.find(w.state), std::string::npos) << w.dpi << "\n" << thin;
    // Styled cosmetic lines are not widened; their dashes are whole pixels.
    EXPECT_NE(thin.find("1 w 0 J 0 j [" + std::to_string(std::lround(w.dpi / 25.4)) + "] 0 d\n"), std::string::npos)
        << thin;
  }
}

// Text: the renderer's font file embedded whole under an Identity-H font, the glyphs at the
// renderer's positions. "HH" in Arial (Liberation Sans) at 10 points and 600 dpi: an em of
// 83.33 pixels, H's design advance 1479 of 2048 units (722 of 1000) and its hinted advance 60
// pixels, so the second H is pulled back by 722 - 60 / 83.33 * 1000 = 2 thousandths of an em.
TEST(PagePdf, TextShowsTheRenderersGlyphsInItsFont) {
  const auto objects = read_pdf(pdf_of(script_of(R"({"page": {"resolution": 600}, "operations": [
    {"op": "text", "at": [10, 20], "text": "HH", "font": "Arial", "size": 10, "background": "#ffff00"},
    {"op": "text", "at": [10, 20], "text": "H\u00e9\u4e00", "font": "Arial", "size": 10, "angle": 90}]})")));
  const std::string& content = page_content(objects);
  EXPECT_NE(content.find("1 1 0 rg\n"), std::string::npos) << content;  // the opaque box first
  EXPECT_NE(content.find("0 0 0 rg\nBT /F1 1 Tf 83.333333 0 0 -83.333333 236 472 Tm\n[<002B>2<002B>] TJ ET\n"),
            std::string::npos) << content;
  // Rotated a quarter turn: the baseline runs up the page; the same font object.
  EXPECT_NE(content.find("BT /F1 1 Tf 0 -83.333333 -83.333333 0 236 472 Tm\n[<002B>"), std::string::npos) << content;
  EXPECT_EQ(content.find("/F2"), std::string::npos);

  const PdfObject* type0 = find_object(objects, "/Subtype /Type0");
  ASSERT_NE(type0, nullptr);
  EXPECT_NE(type0->dictionary.find("/BaseFont /LiberationSans /Encoding /Identity-H"), std::string::npos);
  const PdfObject* cid = find_object(objects, "/Subtype /CIDFontType2");
  ASSERT_NE(cid, nullptr);
  EXPECT_NE(cid->dictionary.find("/CIDToGIDMap /Identity"), std::string::npos);
  EXPECT_NE(cid->dictionary.find(" 43 [722]"), std::string::npos) << cid->dictionary;
  const PdfObject* file = find_object(objects, "/Length1 ");
  ASSERT_NE(file, nullptr);
  const long length = number_after(file->dictionary, "/Length1 ");
  const std::string font = inflate(file->stream, size_t(length));
  ASSERT_EQ(font.size(), size_t(length));
  EXPECT_EQ(font.substr(0, 4), std::string("\0\1\0\0", 4));  // a TrueType font
  EXPECT_NE(find_object(objects, "/FontFile2 "), nullptr);
}

}  // namespace
