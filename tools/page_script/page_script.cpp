/*
 * Turns a JSON page script into a PageScript that holds page settings, driver flags and a list of
 * drawing operations, or into a ScriptError that names the line and field at fault.
 * parse_page_script first has read_script_document build the tree, then runs read_script over it.
 * read_script reads the page and driver sections and sends each operation to read_operation.
 * read_operation picks a row of kReaders by the "op" name, runs that kind's reader, then
 * read_common. Any fault throws a private Failure that carries a dotted path such as
 * "operations[2].rect[1]". Only parse_page_script catches it, and it maps that path back to a
 * source line.
 */
#include "page_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/text/unicode.h"
#include "script_document.h"

namespace riprender {

namespace {

using json = nlohmann::json;

// Thrown inside the reader only; parse_page_script turns it into a ScriptError.
struct Failure {
  // Dotted path of the offending value, such as "page.size[0]"; empty means the root object.
  std::string field;
  std::string message;
};

// Every reader below reports through this, so a reader stops at the first fault and never returns
// a partly checked value.
[[noreturn]] void fail(const std::string& field, const std::string& message) { throw Failure{field, message}; }

// Joins paths so the root's own fields carry no leading dot: child("", "page") is "page",
// child("page", "size") is "page.size".
std::string child(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
// Index suffix for arrays: item("operations", 3) is "operations[3]".
std::string item(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Refuses non-objects and any key not in `known`, naming the stray key's full path. Callers run it
// before reading values, so an unknown field is reported ahead of a bad value.
void only_fields(const json& object, const std::string& path, std::initializer_list<const char*> known) {
  if (!object.is_object()) fail(path, "expected an object");
  std::set<std::string> allowed(known.begin(), known.end());
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!allowed.count(it.key())) fail(child(path, it.key()), "unknown field");
}

// Returns a pointer into `object`, valid only while that JSON tree lives, or nullptr when the key
// is absent. Optional fields use this; required ones go through Fields::need.
const json* find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Both bounds are inclusive, and NaN or infinity is refused outright. The message prints the
// bounds through json's dump, so they read as JSON numbers.
double number(const json& v, const std::string& path, double low, double high) {
  if (!v.is_number()) fail(path, "expected a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || d < low || d > high)
    fail(path, "out of range (" + json(low).dump() + " to " + json(high).dump() + ")");
  return d;
}

// Large unsigned values are clamped to INT64_MAX before the range test, so 18446744073709551615
// gets "out of range" rather than wrapping to a negative number. After that test the narrowing to
// int is exact, because low and high are ints.
int integer(const json& v, const std::string& path, int low, int high) {
  if (!v.is_number_integer()) fail(path, "expected a whole number");
  long long n = v.is_number_unsigned() ? (long long)std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX) : v.get<long long>();
  if (n < low || n > high) fail(path, "out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
  return int(n);
}

bool flag(const json& v, const std::string& path) {
  if (!v.is_boolean()) fail(path, "expected true or false");
  return v.get<bool>();
}

// The returned reference points into the JSON tree, so it must not outlive the document.
const std::string& text(const json& v, const std::string& path) {
  if (!v.is_string()) fail(path, "expected a string");
  return v.get_ref<const std::string&>();
}

// Accepts both letter cases and returns -1 for anything else, which every caller treats as an
// error.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" or [r, g, b].
Colour colour(const json& v, const std::string& path) {
  // The array form checks each channel separately, so a bad entry is reported at its own index,
  // such as "colour[2]".
  if (v.is_array()) {
    if (v.size() != 3) fail(path, "expected \"#rrggbb\" or [red, green, blue]");
    return Colour{uint8_t(integer(v[0], item(path, 0), 0, 255)), uint8_t(integer(v[1], item(path, 1), 0, 255)),
                  uint8_t(integer(v[2], item(path, 2), 0, 255))};
  }
  const std::string* s = v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
  // Exactly seven characters, '#' then six hex digits, so "#fff" and "fff000" are refused.
  if (!s || s->size() != 7 || (*s)[0] != '#') fail(path, "expected \"#rrggbb\" or [red, green, blue]");
  int d[6];
  for (int i = 0; i < 6; ++i)
    if ((d[i] = hex_digit((*s)[i + 1])) < 0) fail(path, "expected \"#rrggbb\" or [red, green, blue]");
  // Each pair of digits makes one channel: "#1a2b3c" gives 1*16+10 = 26 red, 43 green and 60 blue.
  return Colour{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5])};
}

// A ROP4 as a number or a hexadecimal string such as "0xF0F0".
uint32_t rop4(const json& v, const std::string& path) {
  // The numeric form is limited to 16 bits, the same as the string form.
  if (v.is_number_integer()) return uint32_t(integer(v, path, 0, 0xFFFF));
  const std::string& s = text(v, path);
  // "0x" followed by 1 to 4 hex digits, so "0xF" gives 15 and "0x10000" is refused for length.
  if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
    fail(path, "expected a raster operation such as \"0xF0F0\"");
  uint32_t r = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    int d = hex_digit(s[i]);
    if (d < 0) fail(path, "expected a raster operation such as \"0xF0F0\"");
    r = r * 16 + uint32_t(d);
  }
  return r;
}

// With may_be_point, a 2-entry array is accepted as the top-left corner. c[2] and c[3] then stay
// 0, and the ordering test is skipped because right and bottom were never given.
PageRect rect(const json& v, const std::string& path, bool may_be_point = false) {
  if (!v.is_array() || !(v.size() == 4 || (may_be_point && v.size() == 2)))
    fail(path, may_be_point ? "expected [left, top, right, bottom] or [left, top] in millimetres"
                            : "expected [left, top, right, bottom] in millimetres");
  double c[4] = {};
  for (size_t i = 0; i < v.size(); ++i) c[i] = number(v[i], item(path, i), -kMaxPageMillimetres, kMaxPageMillimetres);
  // Empty or inverted rectangles are refused: [10, 10, 10, 20] fails because right equals left.
  if (v.size() == 4 && (c[2] <= c[0] || c[3] <= c[1])) fail(path, "right and bottom must exceed left and top");
  return PageRect{c[0], c[1], c[2], c[3]};
}

PagePoint point(const json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 2) fail(path, "expected [x, y] in millimetres");
  return PagePoint{number(v[0], item(path, 0), -kMaxPageMillimetres, kMaxPageMillimetres),
                   number(v[1], item(path, 1), -kMaxPageMillimetres, kMaxPageMillimetres)};
}

// A mix as a number or a hexadecimal string such as "0x0D0D": the foreground code (1 to 16, 16
// written as 0) in the low byte, the background code in the high byte.
uint32_t mix(const json& v, const std::string& path) {
  // Parsed as a ROP4 so both spellings work, then each byte is limited to 0..15 by requiring the
  // 0xF0F0 bits to be clear. For example, 0x0D0D passes and 0x1D0D fails.
  uint32_t m = rop4(v, path);
  if ((m & 0xF0F0) != 0) fail(path, "expected codes 0 to 15 in each byte, such as \"0x0D0D\"");
  return m;
}

// UTF-8 to UTF-16. The JSON reader has refused malformed text already; a sequence that still
// does not decode is an error, never replaced.
std::u16string utf16(const std::string& s, const std::string& path) {
  // An empty optional from the converter becomes a field error rather than a string with
  // replacement characters.
  std::optional<std::u16string> out = platform::text::utf8_to_utf16_exact(s);
  if (!out) fail(path, "not UTF-8 text");
  return std::move(*out);
}

// Figures: [{"points": [[x, y], [x, y], {"bezier": [[x, y], [x, y], [x, y]]}, ...], "closed": true}].
void read_figures(const json& v, const std::string& path, Operation& op) {
  // The cap on points counts every figure together, including each start point. The running total
  // is checked before the figure's entries are parsed, so an oversized script is refused early.
  if (!v.is_array() || v.empty()) fail(path, "expected a list of figures");
  size_t total = 0;
  for (size_t f = 0; f < v.size(); ++f) {
    const std::string fpath = item(path, f);
    only_fields(v[f], fpath, {"points", "closed"});
    const json* pts = find(v[f], "points");
    if (!pts) fail(fpath, "missing field \"points\"");
    if (!pts->is_array() || pts->empty()) fail(child(fpath, "points"), "expected a list of points");
    if ((total += pts->size()) > kMaxPathPoints) fail(path, "more than " + std::to_string(kMaxPathPoints) + " points");
    Figure figure;
    // The first entry is always a plain point and becomes the figure's start. The entries after it
    // become segments, either lines or cubic Beziers.
    figure.start = point((*pts)[0], item(child(fpath, "points"), 0));
    for (size_t i = 1; i < pts->size(); ++i) {
      const std::string ppath = item(child(fpath, "points"), i);
      const json& e = (*pts)[i];
      PathSegment seg;
      // An object entry must be exactly {"bezier": [c1, c2, end]}. Any other non-object entry must
      // be a plain [x, y].
      if (e.is_object()) {
        only_fields(e, ppath, {"bezier"});
        const json* b = find(e, "bezier");
        if (!b || !b->is_array() || b->size() != 3)
          fail(ppath, "expected {\"bezier\": [control, control, end]}");
        seg.bezier = true;
        seg.c1 = point((*b)[0], item(child(ppath, "bezier"), 0));
        seg.c2 = point((*b)[1], item(child(ppath, "bezier"), 1));
        seg.to = point((*b)[2], item(child(ppath, "bezier"), 2));
      } else {
        seg.to = point(e, ppath);
      }
      figure.segments.push_back(seg);
    }
    // "closed" is read only when present, so otherwise figure.closed keeps whatever Figure starts
    // with.
    if (const json* c = find(v[f], "closed")) figure.closed = flag(*c, child(fpath, "closed"));
    op.figures.push_back(std::move(figure));
  }
  // The figures' extent, control points included (a Bezier lies within their hull).
  PageRect b{op.figures[0].start.x, op.figures[0].start.y, op.figures[0].start.x, op.figures[0].start.y};
  auto take = [&](const PagePoint& p) {
    b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
  };
  for (const Figure& fig : op.figures) {
    take(fig.start);
    for (const PathSegment& seg : fig.segments) {
      // Control points widen the box too, so it may be larger than the drawn curve but never
      // smaller.
      if (seg.bezier) take(seg.c1), take(seg.c2);
      take(seg.to);
    }
  }
  op.rect = b;
}

void read_stroke(const json& v, const std::string& path, Stroke& stroke) {
  only_fields(v, path, {"colour", "width", "join", "cap", "miter_limit", "dash"});
  if (const json* c = find(v, "colour")) stroke.colour = colour(*c, child(path, "colour"));
  if (const json* w = find(v, "width")) stroke.width = number(*w, child(path, "width"), 0, 1000);
  // Maps a named choice to its code. `expected` is built while the names are scanned, so on a miss
  // it lists all of them, for example "expected \"round\", \"bevel\", \"miter\"".
  auto choice = [&](const char* key, std::initializer_list<std::pair<const char*, uint32_t>> names, uint32_t& out) {
    const json* f = find(v, key);
    if (!f) return;
    const std::string& name = text(*f, child(path, key));
    std::string expected;
    for (const auto& [n, value] : names) {
      if (name == n) {
        out = value;
        return;
      }
      expected += (expected.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    }
    fail(child(path, key), "expected " + expected);
  };
  choice("join", {{"round", 0}, {"bevel", 1}, {"miter", 2}}, stroke.join);
  choice("cap", {{"round", 0}, {"square", 1}, {"butt", 2}}, stroke.cap);
  if (const json* m = find(v, "miter_limit")) stroke.miter_limit = number(*m, child(path, "miter_limit"), 1, 1000);
  if (const json* d = find(v, "dash")) {
    if (!d->is_array() || d->empty() || d->size() > 16) fail(child(path, "dash"), "expected 1 to 16 lengths");
    double sum = 0;
    // Each length is appended and summed in one step, since emplace_back returns a reference to
    // the new element. At least one length must be above 0.
    for (size_t i = 0; i < d->size(); ++i) sum += stroke.dashes.emplace_back(number((*d)[i], item(child(path, "dash"), i), 0, 1000));
    if (sum <= 0) fail(child(path, "dash"), "the lengths must not all be 0");
  }
}

void read_page(const json& v, PageScript& script) {
  const std::string path = "page";
  only_fields(v, path, {"size", "resolution", "band_height", "format"});
  PageSettings& page = script.page;
  // A size is either [width, height] or a string. The string goes to parse_page_size, which takes
  // a paper name or "WxH".
  if (const json* s = find(v, "size")) {
    if (s->is_array()) {
      if (s->size() != 2) fail(child(path, "size"), "expected a name such as \"A4\" or [width, height] in millimetres");
      page.width_mm = number((*s)[0], item(child(path, "size"), 0), 1, kMaxPageMillimetres);
      page.height_mm = number((*s)[1], item(child(path, "size"), 1), 1, kMaxPageMillimetres);
    } else {
      auto size = parse_page_size(text(*s, child(path, "size")));
      if (!size) fail(child(path, "size"), "expected a name such as \"A4\" or [width, height] in millimetres");
      page.width_mm = size->first, page.height_mm = size->second;
    }
  }
  if (const json* r = find(v, "resolution")) page.resolution = integer(*r, child(path, "resolution"), kMinResolution, kMaxResolution);
  if (const json* b = find(v, "band_height")) {
    // The string "page" selects 0. Any other string falls through to integer, which reports
    // "expected a whole number".
    if (b->is_string() && b->get<std::string>() == "page") page.band_height = 0;
    else page.band_height = integer(*b, child(path, "band_height"), 1, 1 << 20);
  }
  if (const json* f = find(v, "format")) {
    auto format = parse_format(text(*f, child(path, "format")));
    if (!format) fail(child(path, "format"), "expected \"mono\", \"grey\" or \"rgb\"");
    page.format = *format;
  }
}

void read_flags(const json& v, DriverFlags& flags) {
  const std::string path = "driver";
  // Unknown keys are refused before any value is read. The fields below are then read one by one
  // and each is optional.
  only_fields(v, path, {"pattern_split", "lift_image_black", "engine_halftone", "brightness", "contrast",
                        "graphics_resolution", "stretch_mode", "dither_screen", "dither_matrix", "thin_line_mode", "page_offset",
                        "text_mode", "text_size_limit"});
  if (const json* f = find(v, "page_offset")) flags.page_offset = point(*f, child(path, "page_offset"));
  if (const json* f = find(v, "thin_line_mode")) flags.thin_line_mode = flag(*f, child(path, "thin_line_mode"));
  if (const json* f = find(v, "text_mode")) flags.text_mode = integer(*f, child(path, "text_mode"), 0, 2);
  if (const json* f = find(v, "text_size_limit")) flags.text_size_limit = integer(*f, child(path, "text_size_limit"), 0, 65535);
  if (const json* f = find(v, "pattern_split")) flags.pattern_split = flag(*f, child(path, "pattern_split"));
  if (const json* f = find(v, "lift_image_black")) flags.lift_image_black = flag(*f, child(path, "lift_image_black"));
  if (const json* f = find(v, "engine_halftone")) flags.engine_halftone = flag(*f, child(path, "engine_halftone"));
  if (const json* f = find(v, "brightness")) flags.brightness = integer(*f, child(path, "brightness"), -1000, 1000);
  if (const json* f = find(v, "contrast")) flags.contrast = integer(*f, child(path, "contrast"), -1000, 1000);
  if (const json* f = find(v, "graphics_resolution"))
    flags.graphics_resolution = integer(*f, child(path, "graphics_resolution"), kMinResolution, kMaxResolution);
  if (const json* f = find(v, "stretch_mode")) {
    const std::string& mode = text(*f, child(path, "stretch_mode"));
    // Each name is stored as the number given here. Any other string is refused.
    if (mode == "halftone") flags.stretch_mode = 4;
    else if (mode == "coloroncolor") flags.stretch_mode = 3;
    else fail(child(path, "stretch_mode"), "expected \"halftone\" or \"coloroncolor\"");
  }
  if (const json* f = find(v, "dither_screen")) {
    const std::string& screen = text(*f, child(path, "dither_screen"));
    if (screen == "blue-noise") flags.dither_screen = 0;
    else if (screen == "bayer") flags.dither_screen = 1;
    else fail(child(path, "dither_screen"), "expected \"blue-noise\" or \"bayer\"");
  }
  if (const json* f = find(v, "dither_matrix")) {
    // The range check runs first, so 20 reports "out of range" and only a value within 16..64 that
    // is not a power step reports the 16/32/64 message.
    int m = integer(*f, child(path, "dither_matrix"), 16, 64);
    if (m != 16 && m != 32 && m != 64) fail(child(path, "dither_matrix"), "expected 16, 32 or 64");
    flags.dither_matrix = uint32_t(m);
  }
}

// Rows of palette indices, one hexadecimal digit a pixel: ["0110", "1001"].
void read_pattern(const json& v, const std::string& path, Operation& op) {
  // The palette must be filled before this runs, because each digit is checked against
  // op.palette.size().
  if (!v.is_array() || v.empty() || v.size() > size_t(kMaxPatternSide))
    fail(path, "expected 1 to " + std::to_string(kMaxPatternSide) + " rows of palette indices");
  for (size_t y = 0; y < v.size(); ++y) {
    const std::string& row = text(v[y], item(path, y));
    // The first row sets pattern_width, and every later row must match it exactly.
    if (row.empty() || row.size() > size_t(kMaxPatternSide) || (y > 0 && int(row.size()) != op.pattern_width))
      fail(item(path, y), "rows must be equally long, 1 to " + std::to_string(kMaxPatternSide) + " digits");
    op.pattern_width = int(row.size());
    for (char c : row) {
      int d = hex_digit(c);
      if (d < 0 || size_t(d) >= op.palette.size()) fail(item(path, y), "a digit names no colour of \"colours\"");
      // Cells are appended row by row, left to right. ["0110", "1001"] gives width 4, height 2 and
      // 8 cells.
      op.pattern.push_back(uint8_t(d));
    }
  }
  op.pattern_height = int(v.size());
}

std::string resolve(const std::string& folder, const std::string& file) {
  // An empty folder or a path starting with '/' is kept as given. Otherwise "img.png" with folder
  // "scripts" becomes "scripts/img.png".
  if (folder.empty() || (!file.empty() && file[0] == '/')) return file;
  return folder + "/" + file;
}

// The text, font and colour fields of the text, watermark and date operations.
void read_text_fields(const json& v, const std::string& path, Operation& op) {
  // "text" is required even here, so the callers' only_fields lists must include it.
  const json* t = find(v, "text");
  if (!t) fail(path, "missing field \"text\"");
  op.text = utf16(text(*t, child(path, "text")), child(path, "text"));
  // The limit counts UTF-16 code units after conversion, so a character outside the BMP counts as
  // two.
  if (op.text.size() > kMaxTextLength) fail(child(path, "text"), "longer than " + std::to_string(kMaxTextLength) + " characters");
  if (const json* f = find(v, "font")) {
    op.font = utf16(text(*f, child(path, "font")), child(path, "font"));
    // The 1 to 31 limit is measured in UTF-16 code units, like the text limit.
    if (op.font.empty() || op.font.size() > 31) fail(child(path, "font"), "expected a family name of up to 31 characters");
  }
  if (const json* z = find(v, "size")) op.size_points = number(*z, child(path, "size"), 0.1, kMaxPointSize);
  // A weight is either a name, "regular" for 400 and "bold" for 700, or a number from 100 to 900.
  if (const json* w = find(v, "weight")) {
    if (w->is_string()) {
      const std::string& name = text(*w, child(path, "weight"));
      if (name == "regular") op.weight = 400;
      else if (name == "bold") op.weight = 700;
      else fail(child(path, "weight"), "expected \"regular\", \"bold\" or 100 to 900");
    } else {
      op.weight = integer(*w, child(path, "weight"), 100, 900);
    }
  }
  if (const json* it = find(v, "italic")) op.italic = flag(*it, child(path, "italic"));
  if (const json* a = find(v, "angle")) op.angle = number(*a, child(path, "angle"), -3600, 3600);
  if (const json* c = find(v, "colour")) op.colour = colour(*c, child(path, "colour"));
}

// What a kind's reader sees: the operation's object, its place for messages and the script's
// folder, against which the files it names are resolved.
struct Fields {
  // These are references to the caller's values, so a Fields must not outlive the object, path and
  // folder it was built from.
  const json& v;
  const std::string& path;
  const std::string& folder;

  const json* get(const char* key) const { return find(v, key); }
  // A missing field is reported at the enclosing object's path, because an absent key has no
  // source line of its own.
  const json& need(const char* key) const {
    const json* f = find(v, key);
    if (!f) fail(path, std::string("missing field \"") + key + "\"");
    return *f;
  }
  std::string at(const char* key) const { return child(path, key); }
  // "file" is required, and the path read from it goes through resolve against the script's
  // folder.
  std::string file() const { return resolve(folder, text(need("file"), at("file"))); }
};

// One of a field's names to its value, or an error that lists them as `expected` does.
struct Named {
  const char* name;
  uint32_t value;
};
// The first match wins. fail never returns, so no value is needed after the loop.
uint32_t named(const json& v, const std::string& path, std::initializer_list<Named> names, const char* expected) {
  const std::string& given = text(v, path);
  for (const Named& n : names)
    if (given == n.name) return n.value;
  fail(path, expected);
}

// A stamp's merge; `expected` lists the names in the kind's own order.
StampMerge read_merge(const json& v, const std::string& path, const char* expected) {
  // Each name maps to a code from 1 to 3, which is cast straight to StampMerge.
  return StampMerge(named(v, path, {{"blend", 1}, {"underlay", 2}, {"overlay", 3}}, expected));
}

void read_fill(const Fields& f, Operation& op) {
  // "op", "rect", "rop4" and "clip" are allowed here because read_operation and read_common read
  // them.
  only_fields(f.v, f.path, {"op", "rect", "colour", "rop4", "clip"});
  op.colour = colour(f.need("colour"), f.at("colour"));
}

void read_pattern_op(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "rect", "rows", "colours", "rop4", "clip"});
  // "colours" is read before "rows" because read_pattern checks each digit against the palette it
  // fills.
  const json& colours = f.need("colours");
  if (!colours.is_array() || colours.empty() || colours.size() > 16) fail(f.at("colours"), "expected 1 to 16 colours");
  for (size_t i = 0; i < colours.size(); ++i) op.palette.push_back(colour(colours[i], item(f.at("colours"), i)));
  read_pattern(f.need("rows"), f.at("rows"), op);
}

void read_image(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "rect", "file", "rop4", "clip"});
  op.file = f.file();
}

void read_gradient(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "rect", "from", "to", "direction", "clip"});
  op.from = colour(f.need("from"), f.at("from"));
  op.to = colour(f.need("to"), f.at("to"));
  if (const json* d = f.get("direction")) {
    const std::string& dir = text(*d, f.at("direction"));
    if (dir != "horizontal" && dir != "vertical") fail(f.at("direction"), "expected \"horizontal\" or \"vertical\"");
    // Anything other than "vertical" leaves vertical false. Without "direction", op.vertical keeps
    // its initial value.
    op.vertical = dir == "vertical";
  }
}

void read_blend(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "rect", "file", "alpha", "clip"});
  op.file = f.file();
  // 0..255 fits uint8_t exactly, so the cast cannot wrap.
  if (const json* a = f.get("alpha")) op.alpha = uint8_t(integer(*a, f.at("alpha"), 0, 255));
}

// A path's fill: {"colour": ...}, or a pattern as {"rows": [...], "colours": [...]}.
void read_path_fill(const json& v, const std::string& path, Operation& op) {
  // The presence of "rows" chooses the pattern form. Only after that choice is only_fields
  // applied, so a stray "colour" next to "rows" is reported as unknown.
  op.has_fill = true;
  if (v.is_object() && find(v, "rows")) {
    only_fields(v, path, {"rows", "colours"});
    const json* colours = find(v, "colours");
    if (!colours || !colours->is_array() || colours->empty() || colours->size() > 16)
      fail(child(path, "colours"), "expected 1 to 16 colours");
    for (size_t i = 0; i < colours->size(); ++i) op.palette.push_back(colour((*colours)[i], item(child(path, "colours"), i)));
    // Dereferencing here is fine, because the branch above was taken only after "rows" was found.
    read_pattern(*find(v, "rows"), child(path, "rows"), op);
    op.fill_pattern = true;
  } else {
    only_fields(v, path, {"colour"});
    const json* c = find(v, "colour");
    if (!c) fail(path, "missing field \"colour\" (or \"rows\" and \"colours\" for a pattern)");
    op.colour = colour(*c, child(path, "colour"));
  }
}

// "figures" sets op.rect from their extent, which is why Path uses RectField::None in kReaders.
void read_path(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "figures", "stroke", "fill", "fill_rule", "mix", "clip"});
  read_figures(f.need("figures"), f.at("figures"), op);
  if (const json* st = f.get("stroke")) {
    op.has_stroke = true;
    read_stroke(*st, f.at("stroke"), op.stroke);
  }
  if (const json* fill = f.get("fill")) read_path_fill(*fill, f.at("fill"), op);
  // The check runs after both optional parts are read, so an empty path is refused only once the
  // others are known to be valid.
  if (!op.has_stroke && !op.has_fill) fail(f.path, "a path needs \"stroke\", \"fill\" or both");
  if (const json* r = f.get("fill_rule")) {
    const std::string& rule = text(*r, f.at("fill_rule"));
    if (rule != "alternate" && rule != "winding") fail(f.at("fill_rule"), "expected \"alternate\" or \"winding\"");
    op.winding = rule == "winding";
  }
  if (const json* m = f.get("mix")) op.mix = mix(*m, f.at("mix"));
}

// Kinds placed at a point: the point is their rectangle until the renderer lays them out.
void read_at(const Fields& f, Operation& op) {
  op.at = point(f.need("at"), f.at("at"));
}
// A zero-size rectangle at op.at, for kinds whose size is not known until rendering.
void rect_at_point(Operation& op) { op.rect = PageRect{op.at.x, op.at.y, op.at.x, op.at.y}; }

void read_text_op(const Fields& f, Operation& op) {
  // "rect" and "rop4" are left out of the allowed keys, so these kinds cannot set them.
  only_fields(f.v, f.path, {"op", "at", "text", "font", "size", "weight", "italic", "angle", "colour", "background", "clip"});
  read_at(f, op);
  read_text_fields(f.v, f.path, op);
  if (const json* b = f.get("background")) op.has_background = true, op.background = colour(*b, f.at("background"));
  rect_at_point(op);  // the laid-out string's extent is the renderer's
}

void read_watermark(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "at", "text", "font", "size", "weight", "italic", "angle", "colour", "merge", "outline"});
  read_at(f, op);
  read_text_fields(f.v, f.path, op);
  if (const json* m = f.get("merge")) op.merge = read_merge(*m, f.at("merge"), "expected \"blend\", \"underlay\" or \"overlay\"");
  if (const json* o = f.get("outline")) op.outline = flag(*o, f.at("outline"));
  rect_at_point(op);
}

void read_bitmap_watermark(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "file", "at", "scale", "lighten", "merge", "separate"});
  op.file = f.file();
  read_at(f, op);
  if (const json* z = f.get("scale")) op.scale_percent = integer(*z, f.at("scale"), 0, 65535);
  if (const json* l = f.get("lighten")) op.lighten = integer(*l, f.at("lighten"), 0, 100);
  // Bitmap watermarks default to Overlay before the optional "merge" is read, and their expected
  // list names that default first.
  op.merge = StampMerge::Overlay;
  if (const json* m = f.get("merge")) op.merge = read_merge(*m, f.at("merge"), "expected \"overlay\", \"blend\" or \"underlay\"");
  if (const json* sep = f.get("separate")) op.separate = flag(*sep, f.at("separate"));
  rect_at_point(op);
}

void read_date(const Fields& f, Operation& op) {
  only_fields(f.v, f.path, {"op", "rect", "text", "font", "size", "weight", "italic", "colour", "box", "align", "valign"});
  read_text_fields(f.v, f.path, op);
  // "box" reuses the background colour and its has_background flag.
  if (const json* b = f.get("box")) op.has_background = true, op.background = colour(*b, f.at("box"));
  // DrawTextW's alignment flags.
  if (const json* a = f.get("align"))
    op.align |= named(*a, f.at("align"), {{"left", 0x0}, {"center", 0x1}, {"centre", 0x1}, {"right", 0x2}},
                      "expected \"left\", \"centre\" or \"right\"");
  // The two flags are combined with OR: "centre" with "bottom" adds 0x1 | 0x8 = 0x9 to op.align.
  if (const json* a = f.get("valign"))
    op.align |= named(*a, f.at("valign"), {{"top", 0x0}, {"middle", 0x4}, {"bottom", 0x8}},
                      "expected \"top\", \"middle\" or \"bottom\"");
}

// Whether a kind reads "rect": not at all, as a rectangle, or as a rectangle or its top-left
// corner alone (drawn at the picture's own size).
enum class RectField { None, Rect, RectOrCorner };

// What a kind's ROP4 may not read: fills have no source bitmap and pictures no brush.
enum class RopLimit { None, NoPattern, NoSource };

// One table row per operation kind. It holds the "op" name, the kind's own reader, and how
// read_common treats "rect" and "rop4" for that kind.
struct OpReader {
  OpKind kind;
  const char* name;
  void (*read)(const Fields&, Operation&);
  RectField rect;
  RopLimit rop;
};

// op_name indexes this table by OpKind's numeric value, and known_names walks it in order. The row
// order therefore matters. The static_assert below applies rows_in_step to it at compile time.
constexpr OpReader kReaders[] = {
    {OpKind::Fill, "fill", read_fill, RectField::Rect, RopLimit::NoSource},
    {OpKind::Pattern, "pattern", read_pattern_op, RectField::Rect, RopLimit::NoSource},
    {OpKind::Image, "image", read_image, RectField::RectOrCorner, RopLimit::NoPattern},
    {OpKind::Gradient, "gradient", read_gradient, RectField::Rect, RopLimit::None},
    {OpKind::Blend, "blend", read_blend, RectField::Rect, RopLimit::None},
    {OpKind::Path, "path", read_path, RectField::None, RopLimit::None},
    {OpKind::Text, "text", read_text_op, RectField::None, RopLimit::None},
    {OpKind::Watermark, "watermark", read_watermark, RectField::None, RopLimit::None},
    {OpKind::BitmapWatermark, "bitmap_watermark", read_bitmap_watermark, RectField::None, RopLimit::None},
    {OpKind::DateLine, "date", read_date, RectField::Rect, RopLimit::None},
};
static_assert(rows_in_step(kReaders));

// "fill, pattern, ... or date": the names the reader knows, for the message of an unknown one.
std::string known_names() {
  // The last pair is joined with " or " and the others with ", ". With three names a, b and c the
  // result is "a, b or c".
  std::string list;
  for (size_t k = 0; k < kOpKinds; ++k)
    list += (k == 0 ? "" : k + 1 == kOpKinds ? " or " : ", ") + std::string(kReaders[k].name);
  return list;
}

// The fields every kind shares: the rectangle for those that have one, the ROP4, the clip.
void read_common(const Fields& f, const OpReader& reader, Operation& op) {
  // Runs after the kind's reader, so that reader's errors are reported first. at_size is true only
  // when the corner-only form was given.
  if (reader.rect != RectField::None) {
    op.rect = rect(f.need("rect"), f.at("rect"), reader.rect == RectField::RectOrCorner);
    op.at_size = reader.rect == RectField::RectOrCorner && f.need("rect").size() == 2;
  }
  if (const json* r = f.get("rop4")) {
    op.rop4 = rop4(*r, f.at("rop4"));
    op.has_rop4 = true;
    // Each nibble of a ROP4 byte is a truth table over pattern, source and destination. XOR with a
    // copy shifted by 4 (pattern) or 2 (source) finds entries that change with that input. For
    // 0xF0F0, uses_pattern is 0xF0F0 and uses_source is 0. For 0xCCCC, uses_pattern is 0 and
    // uses_source is 0xCCCC.
    const uint32_t uses_pattern = (op.rop4 ^ (op.rop4 << 4)) & 0xF0F0, uses_source = (op.rop4 ^ (op.rop4 << 2)) & 0xCCCC;
    if (reader.rop == RopLimit::NoPattern && uses_pattern)
      fail(f.at("rop4"), "a picture is drawn without a brush: the ROP4 must not use the pattern");
    if (reader.rop == RopLimit::NoSource && uses_source)
      fail(f.at("rop4"), "a fill has no source: the ROP4 must not use the source");
  }
  if (const json* c = f.get("clip")) {
    // A present "clip" needs at least one rectangle, and each must be a full four-value one.
    if (!c->is_array() || c->empty()) fail(f.at("clip"), "expected a list of rectangles");
    for (size_t i = 0; i < c->size(); ++i) op.clip.push_back(rect((*c)[i], item(f.at("clip"), i)));
  }
}

Operation read_operation(const json& v, const std::string& path, const std::string& folder) {
  if (!v.is_object()) fail(path, "expected an object");
  const json* kind = find(v, "op");
  if (!kind) fail(path, "missing field \"op\"");
  const std::string& name = text(*kind, child(path, "op"));
  // Linear search by name. An unknown name yields an error that lists every known kind.
  const OpReader* reader = std::find_if(std::begin(kReaders), std::end(kReaders),
                                        [&](const OpReader& r) { return name == r.name; });
  if (reader == std::end(kReaders)) fail(child(path, "op"), "unknown operation \"" + name + "\" (" + known_names() + ")");
  Operation op;
  // The path is kept so later messages can name the operation, and line is filled in by
  // parse_page_script.
  op.field = path;
  op.kind = reader->kind;
  const Fields fields{v, path, folder};
  // The kind's reader runs before read_common. Because only_fields is part of the kind's reader,
  // key checks come before the shared fields are read.
  reader->read(fields, op);
  read_common(fields, *reader, op);
  return op;
}

PageScript read_script(const json& root, const std::string& folder) {
  // "page" and "driver" are optional. Without them, script.page and script.flags keep PageScript's
  // initial values.
  only_fields(root, "", {"page", "driver", "operations"});
  PageScript script;
  if (const json* p = find(root, "page")) read_page(*p, script);
  if (const json* d = find(root, "driver")) read_flags(*d, script.flags);
  const json* ops = find(root, "operations");
  if (!ops) fail("", "missing field \"operations\"");
  if (!ops->is_array()) fail("operations", "expected a list of operations");
  // The count is checked before any operation is read, so an oversized list fails at once.
  if (ops->size() > kMaxOperations) fail("operations", "more than " + std::to_string(kMaxOperations) + " operations");
  for (size_t i = 0; i < ops->size(); ++i) script.operations.push_back(read_operation((*ops)[i], item("operations", i), folder));
  return script;
}

}  // namespace

const char* format_name(BandFormat format) {
  switch (format) {
    case BandFormat::Mono: return "mono";
    case BandFormat::Grey: return "grey";
    // Any value other than Mono or Grey gets the name "rgb".
    default: return "rgb";
  }
}

std::optional<BandFormat> parse_format(std::string_view name) {
  // Each format also accepts its bit depth as a name, such as "8" for grey, and "gray" is accepted
  // as a spelling of grey.
  if (name == "mono" || name == "1") return BandFormat::Mono;
  if (name == "grey" || name == "gray" || name == "8") return BandFormat::Grey;
  if (name == "rgb" || name == "24") return BandFormat::Rgb;
  return std::nullopt;
}

// Relies on kReaders being in OpKind order.
const char* op_name(OpKind kind) { return kReaders[size_t(kind)].name; }

std::string op_where(const Operation& op) { return "line " + std::to_string(op.line) + ": " + op.field; }

std::optional<std::pair<double, double>> parse_page_size(std::string_view text) {
  struct Named {
    const char* name;
    double w, h;
  };
  static const Named names[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148},
                                {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
  // Paper names are matched without regard to case, so "a4" and "LETTER" both work. Sizes are
  // width by height in millimetres, portrait.
  for (const Named& n : names)
    if (text.size() == std::string_view(n.name).size() &&
        std::equal(text.begin(), text.end(), n.name, [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return std::pair{n.w, n.h};
  // "WxH" in millimetres.
  std::string s(text);
  auto x = s.find('x');
  // Only a lowercase 'x' splits the two numbers, and both sides must be non-empty: "x300" and
  // "200x" are refused.
  if (x == std::string::npos || x == 0 || x + 1 >= s.size()) return std::nullopt;
  char* end = nullptr;
  double w = std::strtod(s.c_str(), &end);
  // The width must fill everything before the 'x', so "200 x300" fails here.
  if (end != s.c_str() + x) return std::nullopt;
  double h = std::strtod(s.c_str() + x + 1, &end);
  // The height must reach the end of the string. Both values must be within
  // 1..kMaxPageMillimetres, and NaN fails the negated tests. "200x300" gives {200, 300}.
  if (*end != '\0' || !(w >= 1 && w <= kMaxPageMillimetres) || !(h >= 1 && h <= kMaxPageMillimetres)) return std::nullopt;
  return std::pair{w, h};
}

std::string ScriptError::text() const {
  std::string out;
  if (line > 0) out = "line " + std::to_string(line) + ": ";
  if (!field.empty()) out += field + ": ";
  return out + message;
}

std::optional<PageScript> parse_page_script(std::string_view text, const std::string& folder, ScriptError& error) {
  ScriptDocument document;
  SyntaxError syntax;
  // Syntax errors are reported before any field is read, and they carry a line but no field.
  if (!read_script_document(text, document, syntax)) {
    error = ScriptError{syntax.line, "", syntax.message};
    return std::nullopt;
  }
  try {
    PageScript script = read_script(document.root, folder);
    // Lines are looked up by each operation's path only after the whole script has read without
    // error.
    for (size_t i = 0; i < script.operations.size(); ++i)
      script.operations[i].line = document.line_of(item("operations", i));
    return script;
  } catch (const Failure& f) {
    // A field that is missing has no line of its own: name the object that lacks it.
    int line = document.line_of(f.field);
    error = ScriptError{line, f.field, f.message};
    return std::nullopt;
  }
}

}  // namespace riprender
