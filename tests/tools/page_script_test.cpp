// The page script reader: what a good script gives, and that every error names its line and
// field.
#include <gtest/gtest.h>

#include "page_script.h"

namespace {

using namespace riprender;

// Relative picture names resolve against "pictures", so a script's "fig.bmp" reads back as
// "pictures/fig.bmp". The error is copied out only when the caller passes a pointer, so tests that
// check only success can leave it off.
std::optional<PageScript> parse(const std::string& text, ScriptError* error = nullptr) {
  ScriptError e;
  auto script = parse_page_script(text, "pictures", e);
  if (error) *error = e;
  return script;
}

TEST(PageScript, ReadsEveryOperationAndSetting) {
  const std::string text = R"({
  "page": { "size": "A5", "resolution": 300, "band_height": "page", "format": "grey" },
  "driver": { "pattern_split": false, "lift_image_black": true, "brightness": -20, "contrast": 15,
              "stretch_mode": "coloroncolor", "dither_screen": "bayer", "dither_matrix": 32,
              "graphics_resolution": 600, "engine_halftone": true },
  "operations": [
    { "op": "fill", "rect": [1, 2, 3, 4.5], "colour": "#ff8001", "rop4": "0x5A5A" },
    { "op": "pattern", "rect": [0, 0, 10, 10], "rows": ["012", "210"],
      "colours": ["#000000", [1, 2, 3], "#ffffff"], "clip": [[0, 0, 5, 5], [6, 6, 9, 9]] },
    { "op": "image", "rect": [5, 6], "file": "fig.bmp", "rop4": 52428 },
    { "op": "image", "rect": [5, 6, 50, 60], "file": "/abs/fig.png" },
    { "op": "gradient", "rect": [0, 0, 1, 1], "from": "#000000", "to": "#ffffff", "direction": "vertical" },
    { "op": "blend", "rect": [0, 0, 1, 1], "file": "a.png", "alpha": 7 }
  ]
})";
  ScriptError error;
  auto s = parse(text, &error);
  ASSERT_TRUE(s) << error.text();
  EXPECT_DOUBLE_EQ(s->page.width_mm, 148);
  EXPECT_DOUBLE_EQ(s->page.height_mm, 210);
  EXPECT_EQ(s->page.resolution, 300);
  // A band height of "page" reads back as 0, where a number would give rows per band.
  EXPECT_EQ(s->page.band_height, 0);
  EXPECT_EQ(s->page.format, BandFormat::Grey);
  EXPECT_FALSE(s->flags.pattern_split);
  EXPECT_TRUE(s->flags.lift_image_black && s->flags.engine_halftone);
  EXPECT_EQ(s->flags.brightness, -20);
  EXPECT_EQ(s->flags.contrast, 15);
  // Named driver settings read back as their codes: "coloroncolor" is 3 and "bayer" is 1.
  EXPECT_EQ(s->flags.stretch_mode, 3u);
  EXPECT_EQ(s->flags.dither_screen, 1u);
  EXPECT_EQ(s->flags.dither_matrix, 32u);
  EXPECT_EQ(s->flags.graphics_resolution, 600);

  ASSERT_EQ(s->operations.size(), 6u);
  const Operation& fill = s->operations[0];
  EXPECT_EQ(fill.kind, OpKind::Fill);
  EXPECT_EQ(fill.line, 7);
  // "#ff8001" becomes 0x0180FF: red lands in the low byte and blue in the high byte.
  EXPECT_EQ(fill.colour.value(), 0x0180FFu);
  EXPECT_TRUE(fill.has_rop4);
  EXPECT_EQ(fill.rop4, 0x5A5Au);
  EXPECT_DOUBLE_EQ(fill.rect.bottom, 4.5);

  const Operation& pattern = s->operations[1];
  EXPECT_EQ(pattern.line, 8);
  EXPECT_EQ(pattern.pattern_width, 3);
  EXPECT_EQ(pattern.pattern_height, 2);
  // Each row string is one pattern row and each digit a palette index. "012" and "210" give a
  // width of 3 and a height of 2, flattened row by row into 0,1,2,2,1,0.
  EXPECT_EQ(pattern.pattern, (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
  ASSERT_EQ(pattern.palette.size(), 3u);
  // An array colour [1, 2, 3] packs in the same byte order as a hex string, red lowest, giving
  // 0x030201.
  EXPECT_EQ(pattern.palette[1].value(), 0x030201u);
  ASSERT_EQ(pattern.clip.size(), 2u);
  EXPECT_DOUBLE_EQ(pattern.clip[1].left, 6);

  // A two-number rect places the picture at its own size. The decimal rop4 52428 is the same code
  // as "0xCCCC".
  EXPECT_TRUE(s->operations[2].at_size);
  EXPECT_EQ(s->operations[2].rop4, 0xCCCCu);
  EXPECT_EQ(s->operations[2].file, "pictures/fig.bmp");  // beside the script
  EXPECT_FALSE(s->operations[3].at_size);
  EXPECT_EQ(s->operations[3].file, "/abs/fig.png");
  EXPECT_TRUE(s->operations[4].vertical);
  EXPECT_EQ(s->operations[5].alpha, 7);
}

// A script with only "operations" gets an A4 page (210 mm wide), RGB bands, a positive band height
// and pattern splitting on.
TEST(PageScript, DefaultsWhenOnlyOperationsAreGiven) {
  auto s = parse(R"({"operations": []})");
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->page.width_mm, 210);
  EXPECT_EQ(s->page.format, BandFormat::Rgb);
  EXPECT_GT(s->page.band_height, 0);
  EXPECT_TRUE(s->flags.pattern_split);
}

// Each bad script, the line and field its error must name, and a word of the message.
struct BadScript {
  const char* name;
  const char* text;
  // The line is counted from 1 at the text's first line, as the parser reports it.
  int line;
  // This is empty where the error belongs to the whole document rather than a field, such as a
  // JSON syntax error, a missing top-level field or bad UTF-8.
  const char* field;
  // The message need only contain this text, not equal it.
  const char* says;
};

const BadScript bad_scripts[] = {
    {"not_json", "{\n  \"operations\": [\n    {\"op\": \"fill\",,}\n  ]\n}", 3, "", "parse error"},
    {"truncated", "{\n  \"operations\": [\n", 2, "", "parse error"},
    {"no_operations", "{\n  \"page\": {}\n}", 1, "", "missing field \"operations\""},
    {"unknown_top_field", "{\n  \"operations\": [],\n  \"colour\": 1\n}", 3, "colour", "unknown field"},
    {"bad_resolution", "{\n  \"page\": {\n    \"resolution\": 10\n  },\n  \"operations\": []\n}", 3, "page.resolution",
     "out of range"},
    {"fractional_resolution", "{\"page\": {\"resolution\": 300.5}, \"operations\": []}", 1, "page.resolution",
     "whole number"},
    {"bad_format", "{\"page\": {\"format\": \"cmyk\"}, \"operations\": []}", 1, "page.format", "mono"},
    {"bad_size", "{\"page\": {\"size\": \"B9\"}, \"operations\": []}", 1, "page.size", "A4"},
    {"bad_flag", "{\"driver\": {\"pattern_split\": 1}, \"operations\": []}", 1, "driver.pattern_split", "true or false"},
    {"bad_matrix", "{\"driver\": {\"dither_matrix\": 48}, \"operations\": []}", 1, "driver.dither_matrix", "16, 32"},
    {"unknown_op", "{\"operations\": [\n{\"op\": \"circle\", \"rect\": [0,0,1,1]}]}", 2, "operations[0].op",
     "unknown operation"},
    {"missing_op", "{\"operations\": [\n{},\n{\"rect\": [0,0,1,1]}]}", 2, "operations[0]", "missing field \"op\""},
    {"missing_rect", "{\"operations\": [\n  {\"op\": \"fill\", \"colour\": \"#000000\"}\n]}", 2, "operations[0]",
     "missing field \"rect\""},
    {"short_rect",
     "{\"operations\": [\n  {\"op\": \"fill\", \"colour\": \"#000000\",\n   \"rect\": [1, 2, 3]}\n]}", 3,
     "operations[0].rect", "[left, top, right, bottom]"},
    {"inverted_rect", "{\"operations\": [{\"op\": \"fill\", \"colour\": \"#000000\", \"rect\": [5, 0, 1, 1]}]}", 1,
     "operations[0].rect", "must exceed"},
    {"rect_element",
     "{\"operations\": [{\"op\": \"fill\", \"colour\": \"#000000\", \"rect\": [0, 0,\n \"x\", 1]}]}", 2,
     "operations[0].rect[2]", "number"},
    {"bad_colour", "{\"operations\": [\n\n{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": \"red\"}]}", 3,
     "operations[0].colour", "#rrggbb"},
    {"colour_channel", "{\"operations\": [{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": [0, 256, 0]}]}", 1,
     "operations[0].colour[1]", "out of range"},
    {"bad_rop", "{\"operations\": [{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": \"#000000\", \"rop4\": \"F0F0\"}]}",
     1, "operations[0].rop4", "0xF0F0"},
    {"big_rop", "{\"operations\": [{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": \"#000000\", \"rop4\": 70000}]}", 1,
     "operations[0].rop4", "out of range"},
    {"fill_rop_reads_source",
     "{\"operations\": [{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": \"#000000\", \"rop4\": \"0xCCCC\"}]}", 1,
     "operations[0].rop4", "must not use the source"},
    {"image_rop_reads_pattern",
     "{\"operations\": [{\"op\": \"image\", \"rect\": [0,0], \"file\": \"a.bmp\", \"rop4\": \"0xF0F0\"}]}", 1,
     "operations[0].rop4", "must not use the pattern"},
    {"pattern_digit",
     "{\"operations\": [{\"op\": \"pattern\", \"rect\": [0,0,1,1], \"colours\": [\"#000000\", \"#ffffff\"],\n"
     " \"rows\": [\"01\",\n \"02\"]}]}",
     3, "operations[0].rows[1]", "names no colour"},
    {"pattern_ragged",
     "{\"operations\": [{\"op\": \"pattern\", \"rect\": [0,0,1,1], \"colours\": [\"#000000\"], \"rows\": [\"00\", \"0\"]}]}",
     1, "operations[0].rows[1]", "equally long"},
    {"unknown_op_field",
     "{\"operations\": [{\"op\": \"gradient\", \"rect\": [0,0,1,1], \"from\": \"#000000\", \"to\": \"#000000\",\n"
     "  \"colour\": \"#000000\"}]}",
     2, "operations[0].colour", "unknown field"},
    {"image_point_only_for_images", "{\"operations\": [{\"op\": \"fill\", \"colour\": \"#000000\", \"rect\": [0, 0]}]}", 1,
     "operations[0].rect", "[left, top, right, bottom]"},
    {"blend_alpha", "{\"operations\": [{\"op\": \"blend\", \"rect\": [0,0,1,1], \"file\": \"a\", \"alpha\": -1}]}", 1,
     "operations[0].alpha", "out of range"},
    {"empty_clip", "{\"operations\": [{\"op\": \"fill\", \"rect\": [0,0,1,1], \"colour\": \"#000000\", \"clip\": []}]}",
     1, "operations[0].clip", "list of rectangles"},
    {"path_neither", R"({"operations": [{"op": "path", "figures": [{"points": [[0, 0], [1, 1]]}]}]})", 1,
     "operations[0]", "\"stroke\", \"fill\" or both"},
    {"path_no_figures", R"({"operations": [{"op": "path", "figures": [], "fill": {"colour": "#000000"}}]})", 1,
     "operations[0].figures", "list of figures"},
    {"path_bad_bezier",
     R"({"operations": [{"op": "path", "figures": [{"points": [[0, 0], {"bezier": [[1, 1], [2, 2]]}]}], "fill": {"colour": "#000000"}}]})",
     1, "operations[0].figures[0].points[1]", "bezier"},
    {"path_bad_join",
     R"({"operations": [{"op": "path", "figures": [{"points": [[0, 0], [1, 1]]}], "stroke": {"join": "sharp"}}]})", 1,
     "operations[0].stroke.join", "\"miter\""},
    {"path_zero_dashes",
     R"({"operations": [{"op": "path", "figures": [{"points": [[0, 0], [1, 1]]}], "stroke": {"dash": [0, 0]}}]})", 1,
     "operations[0].stroke.dash", "not all be 0"},
    {"path_mix_high_nibble",
     R"({"operations": [{"op": "path", "figures": [{"points": [[0, 0], [1, 1]]}], "stroke": {}, "mix": "0x1D0D"}]})", 1,
     "operations[0].mix", "codes 0 to 15"},
    {"text_bad_utf8", "{\"operations\": [{\"op\": \"text\", \"at\": [0, 0], \"text\": \"a\xC3\"}]}", 1, "",
     "UTF-8"},
    {"text_overlong_utf8", "{\"operations\": [{\"op\": \"text\", \"at\": [0, 0], \"text\": \"\xC0\xAF\"}]}", 1, "",
     "UTF-8"},
    {"text_size", R"({"operations": [{"op": "text", "at": [0, 0], "text": "a", "size": 0}]})", 1, "operations[0].size",
     "out of range"},
    {"text_weight", R"({"operations": [{"op": "text", "at": [0, 0], "text": "a", "weight": "heavy"}]})", 1,
     "operations[0].weight", "bold"},
    {"text_mode", R"({"driver": {"text_mode": 3}, "operations": []})", 1, "driver.text_mode", "out of range"},
};

// Each entry of the table runs as its own test, named by its name field.
class BadScripts : public ::testing::TestWithParam<BadScript> {};

// Three things must hold: the parse fails, the reported line and field match exactly, and the
// message contains the expected words.
TEST_P(BadScripts, NameTheLineAndTheField) {
  const BadScript& c = GetParam();
  ScriptError error;
  EXPECT_FALSE(parse(c.text, &error));
  EXPECT_EQ(error.line, c.line) << error.text();
  EXPECT_EQ(error.field, c.field) << error.text();
  EXPECT_NE(error.message.find(c.says), std::string::npos) << error.text();
}

// The lambda gives each instance the case's name, so a failure shows which script broke.
INSTANTIATE_TEST_SUITE_P(PageScript, BadScripts, ::testing::ValuesIn(bad_scripts),
                         [](const auto& info) { return std::string(info.param.name); });

// The first figure has three point entries but only two segments, because its first point only
// sets where the figure starts.
TEST(PageScript, ReadsPathsAndText) {
  auto s = parse(R"({
  "driver": { "thin_line_mode": true, "text_mode": 1, "text_size_limit": 8 },
  "operations": [
    { "op": "path", "figures": [ { "points": [[10, 20], [30, 5], {"bezier": [[40, 0], [50, 40], [60, 25]]}], "closed": true },
                                 { "points": [[0, 0], [1, 1]] } ],
      "stroke": { "colour": "#102030", "width": 0.5, "join": "bevel", "cap": "square", "miter_limit": 3, "dash": [2, 1] },
      "fill": { "rows": ["01", "10"], "colours": ["#000000", "#ffffff"] }, "fill_rule": "winding", "mix": "0x0B0D" },
    { "op": "text", "at": [15, 30], "text": "Gr\u00fc\u00dfe \ud83d\ude00", "font": "Courier New", "size": 12.5,
      "weight": "bold", "italic": true, "angle": 30, "colour": "#ff0000", "background": [255, 255, 0] }
  ]
})");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->flags.thin_line_mode);
  EXPECT_EQ(s->flags.text_mode, 1);
  EXPECT_EQ(s->flags.text_size_limit, 8);
  const Operation& path = s->operations[0];
  EXPECT_EQ(path.kind, OpKind::Path);
  ASSERT_EQ(path.figures.size(), 2u);
  const Figure& f = path.figures[0];
  EXPECT_TRUE(f.closed);
  EXPECT_FALSE(path.figures[1].closed);
  ASSERT_EQ(f.segments.size(), 2u);
  EXPECT_FALSE(f.segments[0].bezier);
  EXPECT_TRUE(f.segments[1].bezier);
  EXPECT_EQ(f.segments[1].c2.x, 50);
  EXPECT_EQ(f.segments[1].to.y, 25);
  // The extent takes in the control points and every figure.
  EXPECT_EQ(path.rect.left, 0);
  EXPECT_EQ(path.rect.top, 0);
  EXPECT_EQ(path.rect.right, 60);
  EXPECT_EQ(path.rect.bottom, 40);
  // A fill given by rows and colours is a pattern fill, and "winding" sets the nonzero fill rule.
  EXPECT_TRUE(path.has_stroke && path.has_fill && path.fill_pattern && path.winding);
  EXPECT_EQ(path.mix, 0x0B0Du);
  // A stroke colour "#102030" packs red lowest, as fill colours do, giving 0x302010.
  EXPECT_EQ(path.stroke.colour.value(), 0x302010u);
  EXPECT_EQ(path.stroke.width, 0.5);
  // Here "bevel" and "square" both read back as code 1.
  EXPECT_EQ(path.stroke.join, 1u);
  EXPECT_EQ(path.stroke.cap, 1u);
  EXPECT_EQ(path.stroke.dashes, (std::vector<double>{2, 1}));
  EXPECT_EQ(path.pattern_width, 2);
  const Operation& text = s->operations[1];
  EXPECT_EQ(text.kind, OpKind::Text);
  // Text is kept as UTF-16. The escapes ü and ß become single units 0xFC and 0xDF, and the emoji's
  // escaped surrogate pair stays as the two units 0xD83D 0xDE00.
  EXPECT_EQ(text.text, (std::u16string{u'G', u'r', 0xFC, 0xDF, u'e', u' ', 0xD83D, 0xDE00}));
  EXPECT_EQ(text.font, u"Courier New");
  EXPECT_EQ(text.size_points, 12.5);
  // A weight of "bold" is stored as the number 700.
  EXPECT_EQ(text.weight, 700);
  EXPECT_TRUE(text.italic);
  EXPECT_EQ(text.angle, 30);
  EXPECT_TRUE(text.has_background);
  // The background [255, 255, 0] packs to 0x00FFFF, with red and green in the two low bytes.
  EXPECT_EQ(text.background.value(), 0x00FFFFu);
  EXPECT_EQ(text.at.x, 15);
}

TEST(PageScript, ErrorTextLeadsWithLineAndField) {
  EXPECT_EQ((ScriptError{12, "operations[3].rect", "expected four numbers"}.text()),
            "line 12: operations[3].rect: expected four numbers");
  EXPECT_EQ((ScriptError{0, "", "missing field"}.text()), "missing field");
}

// Names match in any letter case, such as "a4" and "Letter". Sizes can also be written as width
// "x" height in millimetres, with fractions allowed. An empty side, a third part, a zero or
// negative side, or an unknown name such as "A44" gives nothing.
TEST(PageScript, PageSizesByNameOrMillimetres) {
  EXPECT_EQ(parse_page_size("a4"), (std::pair<double, double>{210, 297}));
  EXPECT_EQ(parse_page_size("Letter"), (std::pair<double, double>{215.9, 279.4}));
  EXPECT_EQ(parse_page_size("100x50.5"), (std::pair<double, double>{100, 50.5}));
  for (const char* bad : {"", "x", "100x", "x50", "100x50x2", "0x10", "10x-1", "A44"})
    EXPECT_FALSE(parse_page_size(bad)) << bad;
}

}  // namespace
