/*
 * Reads a resource script into a list of Resource records. tokenise splits the text into words,
 * quoted strings and commas, dropping comments and '#' lines. Parser then walks the tokens
 * statement by statement, and each later resource takes the language from the last LANGUAGE
 * statement. Files named by BITMAP, RCDATA or typed statements are recorded by path, offset and
 * size, not read, and their paths go to the caller's dependency list. Strings from every
 * STRINGTABLE are packed into blocks only after the last statement, while VERSIONINFO is built as
 * a VersionNode tree and serialised at once.
 */
#include "resource_script.h"

#include "platform/text/unicode.h"
#include "version_block.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace win_rc {
namespace {

// A token with the line it started on, for error messages; one end token follows the last real
// token, so peek never runs past the vector.
struct Token {
  enum Kind { word, text, comma, end } kind;
  std::string value;
  int line;
};

std::vector<Token> tokenise(const std::string& source) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  auto skip_line = [&] {
    while (i < source.size() && source[i] != '\n') ++i;
  };
  // '#' skips a line only as the first non-blank character on it; elsewhere it is part of a word.
  bool line_start = true;
  while (i < source.size()) {
    char c = source[i];
    if (c == '\n') {
      ++line, ++i, line_start = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (line_start && c == '#') {
      skip_line();
      continue;
    }
    line_start = false;
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      skip_line();
      continue;
    }
    if (c == ',') {
      tokens.push_back({Token::comma, ",", line});
      ++i;
      continue;
    }
    if (c == '"') {
      std::string value;
      for (++i;; ++i) {
        if (i >= source.size() || source[i] == '\n')
          throw ScriptError("line " + std::to_string(line) + ": unterminated string");
        // A doubled quote inside a string yields one quote, so "a""b" reads as a"b.
        if (source[i] == '"' && i + 1 < source.size() && source[i + 1] == '"') {
          value += '"', ++i;
        } else if (source[i] == '"') {
          ++i;
          break;
        } else if (source[i] == '\\' && i + 1 < source.size()) {
          char e = source[++i];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
        } else {
          value += source[i];
        }
      }
      tokens.push_back({Token::text, value, line});
      continue;
    }
    // Anything else runs up to whitespace, a comma or a quote, so BEGIN, {, 0x10L and symbolic
    // names all arrive as words.
    std::string value;
    while (i < source.size() && !std::isspace(static_cast<unsigned char>(source[i])) &&
           source[i] != ',' && source[i] != '"')
      value += source[i++];
    tokens.push_back({Token::word, value, line});
  }
  tokens.push_back({Token::end, "", line});
  return tokens;
}

std::u16string utf16(const std::string& text) { return platform::text::utf8_to_utf16(text); }

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string folder, std::vector<std::string>& dependencies)
      : tokens_(std::move(tokens)), folder_(std::move(folder)), dependencies_(dependencies) {}

  // Strings are flushed after all statements, so entries from several STRINGTABLEs that share a
  // block end up in one resource.
  std::vector<Resource> parse() {
    while (peek().kind != Token::end) statement();
    flush_strings();
    return std::move(resources_);
  }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  // Never moves past the end token, so at the end every call keeps returning it.
  const Token& next() {
    const Token& t = tokens_[pos_];
    if (t.kind != Token::end) ++pos_;
    return t;
  }
  // Reports the line of the token not yet consumed; once next() has taken the offending word, that
  // is the token after it.
  [[noreturn]] void error(const std::string& what) const {
    throw ScriptError("line " + std::to_string(peek().line) + ": " + what);
  }
  bool is_word(const char* a, const char* b = nullptr) const {
    return peek().kind == Token::word && (peek().value == a || (b && peek().value == b));
  }
  void expect_begin() {
    if (!is_word("BEGIN", "{")) error("BEGIN expected");
    next();
  }
  std::string text() {
    if (peek().kind != Token::text) error("string expected");
    return next().value;
  }
  void optional_comma() {
    if (peek().kind == Token::comma) next();
  }

  // Accepts the listed names, then decimal, 0x hex or leading-0 octal through stoul base 0, with
  // one trailing L or l dropped: 0x10L gives 16 and 010 gives 8.
  uint32_t number() {
    static const std::map<std::string, uint32_t> names = {
        {"LANG_NEUTRAL", 0},   {"SUBLANG_NEUTRAL", 0}, {"LANG_ENGLISH", 9},
        {"SUBLANG_ENGLISH_US", 1}, {"SUBLANG_DEFAULT", 1}, {"RT_MANIFEST", 24},
        {"RT_RCDATA", 10},     {"VOS_NT_WINDOWS32", 0x40004}, {"VFT_DLL", 2},
        {"VFT_APP", 1},        {"VFT2_UNKNOWN", 0},    {"VS_FFI_FILEFLAGSMASK", 0x3F}};
    if (peek().kind != Token::word) error("number expected");
    std::string word = next().value;
    if (auto it = names.find(word); it != names.end()) return it->second;
    if (!word.empty() && (word.back() == 'L' || word.back() == 'l')) word.pop_back();
    try {
      size_t used = 0;
      unsigned long value = std::stoul(word, &used, 0);
      // Trailing junk such as 12abc is refused. error() throws ScriptError, a runtime_error, so it
      // passes the catch below, which takes stoul's invalid_argument and out_of_range.
      if (used != word.size() || value > 0xFFFFFFFFul) error("bad number " + word);
      return uint32_t(value);
    } catch (const std::logic_error&) {
      error("bad number " + word);
    }
  }

  // Resource types and names must lie in 1..65535.
  uint16_t id() {
    uint32_t value = number();
    if (value == 0 || value > 0xFFFF) error("identifier out of range");
    return uint16_t(value);
  }

  void statement() {
    if (is_word("LANGUAGE")) {
      next();
      uint32_t primary = number();
      optional_comma();
      uint32_t sub = number();
      // The sublanguage sits above the ten primary bits: LANG_ENGLISH 9 with SUBLANG_ENGLISH_US 1
      // gives 0x409.
      language_ = uint16_t((sub << 10) | primary);
      return;
    }
    if (is_word("STRINGTABLE")) {
      next();
      string_table();
      return;
    }
    // Every other statement starts with a numeric name, then a keyword or a numeric type.
    uint16_t name = id();
    if (is_word("BITMAP")) {
      next();
      // Bitmaps are type 2 and drop the 14-byte file header; RCDATA below is type 10, kept whole.
      embed(2, name, text(), 14);
    } else if (is_word("VERSIONINFO")) {
      next();
      version_info(name);
    } else if (is_word("RCDATA")) {
      next();
      embed(10, name, text(), 0);
    } else {
      uint16_t type = id();
      embed(type, name, text(), 0);
    }
  }

  // Only the two-byte signature and the length are read here; the contents are embedded later from
  // path, offset and size.
  void embed(uint16_t type, uint16_t name, const std::string& file, uint32_t skip) {
    std::string path = file.size() && file[0] == '/' ? file : folder_ + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) error("cannot read " + path);
    std::string head(2, '\0');
    in.read(head.data(), 2);
    in.seekg(0, std::ios::end);
    auto size = uint64_t(in.tellg());
    // A bitmap must be at least 14 bytes long and start with BM.
    if (skip == 14 && (size < 14 || head != "BM")) error(path + " is not a bitmap file");
    if (size - skip > 0xFFFFFFFFull) error(path + " is too large");
    dependencies_.push_back(path);
    Resource r{type, name, language_, path, skip, uint32_t(size - skip), {}};
    resources_.push_back(std::move(r));
  }

  // Strings are gathered per block of sixteen and written when the script ends.
  void string_table() {
    expect_begin();
    while (!is_word("END", "}")) {
      if (peek().kind == Token::end) error("END expected");
      uint32_t number_value = number();
      if (number_value > 0xFFFF) error("string identifier out of range");
      optional_comma();
      // Keys pair language and id, so an id may appear once per language; a repeat within one
      // language is an error.
      auto key = std::make_pair(language_, uint16_t(number_value));
      if (!strings_.emplace(key, utf16(text())).second) error("string defined twice");
    }
    next();
  }

  void flush_strings() {
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> blocks;
    std::map<std::pair<uint16_t, uint16_t>, std::u16string[16]> grouped;
    for (const auto& [key, value] : strings_)
      grouped[{key.first, uint16_t((key.second >> 4) + 1)}][key.second & 15] = value;
    for (auto& [key, slots] : grouped) {
      Resource r{6, key.second, key.first, "", 0, 0, {}};
      // All sixteen slots are written, each as a 16-bit little-endian length and then UTF-16LE
      // units, so an empty slot is just a zero length.
      for (const std::u16string& s : slots) {
        if (s.size() > 0xFFFF) error("string too long");
        r.bytes.push_back(uint8_t(s.size()));
        r.bytes.push_back(uint8_t(s.size() >> 8));
        for (char16_t c : s) {
          r.bytes.push_back(uint8_t(c));
          r.bytes.push_back(uint8_t(c >> 8));
        }
      }
      resources_.push_back(std::move(r));
    }
  }

  void version_info(uint16_t name) {
    // Thirteen 32-bit words: signature and struct version, then the version pairs at 2 and 4 and
    // the named numbers at 6 to 10; words 11 and 12 stay zero.
    uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
    auto version_pair = [&](int at) {
      uint32_t v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = number();
        if (v[k] > 0xFFFF) error("version part out of range");
        if (k < 3) optional_comma();
      }
      // FILEVERSION 1,2,3,4 gives 0x00010002 and 0x00030004.
      fixed[at] = (v[0] << 16) | v[1];
      fixed[at + 1] = (v[2] << 16) | v[3];
    };
    static const std::map<std::string, int> slots = {{"FILEFLAGSMASK", 6}, {"FILEFLAGS", 7},
                                                     {"FILEOS", 8},        {"FILETYPE", 9},
                                                     {"FILESUBTYPE", 10}};
    // Fixed statements may come in any order or repeat, the last one winning, until BEGIN opens
    // the block list.
    while (!is_word("BEGIN", "{")) {
      if (peek().kind != Token::word) error("version statement expected");
      std::string key = next().value;
      if (key == "FILEVERSION") version_pair(2);
      else if (key == "PRODUCTVERSION") version_pair(4);
      else if (auto it = slots.find(key); it != slots.end()) fixed[it->second] = number();
      else error("unknown version statement " + key);
    }
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    root.value.resize(sizeof fixed);
    for (size_t k = 0; k < 13; ++k)
      for (int b = 0; b < 4; ++b) root.value[k * 4 + b] = uint8_t(fixed[k] >> (8 * b));
    root.value_length = uint16_t(sizeof fixed);
    version_children(root);
    // Type 16; serialise throws length_error beyond 64 KiB, which is not a ScriptError.
    Resource r{16, name, language_, "", 0, 0, serialise(root)};
    resources_.push_back(std::move(r));
  }

  void version_children(VersionNode& parent) {
    expect_begin();
    while (!is_word("END", "}")) {
      if (is_word("BLOCK")) {
        next();
        VersionNode block;
        block.key = utf16(text());
        block.text = true;
        version_children(block);
        parent.children.push_back(std::move(block));
      } else if (is_word("VALUE")) {
        next();
        VersionNode value;
        value.key = utf16(text());
        optional_comma();
        if (peek().kind == Token::text) {
          // Text values keep their terminator and count UTF-16 units: "1.0" gives value_length 4
          // and 8 bytes.
          std::u16string s = utf16(text()) + u'\0';
          value.text = true;
          value.value_length = uint16_t(s.size());
          for (char16_t c : s) {
            value.value.push_back(uint8_t(c));
            value.value.push_back(uint8_t(c >> 8));
          }
        } else {
          // Binary values are words read up to the next keyword or END, each keeping only the low
          // 16 bits of its number; their length counts bytes.
          while (peek().kind == Token::word && !is_word("END", "}") && !is_word("VALUE") &&
                 !is_word("BLOCK")) {
            uint32_t w = number();
            value.value.push_back(uint8_t(w));
            value.value.push_back(uint8_t(w >> 8));
            optional_comma();
          }
          value.value_length = uint16_t(value.value.size());
        }
        parent.children.push_back(std::move(value));
      } else {
        error("BLOCK, VALUE or END expected");
      }
    }
    next();
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::string folder_;
  std::vector<std::string>& dependencies_;
  uint16_t language_ = 0;
  std::vector<Resource> resources_;
  std::map<std::pair<uint16_t, uint16_t>, std::u16string> strings_;
};

}  // namespace

// Reads the whole file, then parses with relative paths resolved against the part before the last
// '/', or '.' when there is no slash.
std::vector<Resource> read_script(const std::string& path, std::vector<std::string>& dependencies) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError("cannot read " + path);
  std::stringstream source;
  source << in.rdbuf();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return Parser(tokenise(source.str()), folder, dependencies).parse();
}

}  // namespace win_rc
