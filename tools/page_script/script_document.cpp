// The JSON reader does not report where a value stood, so the document is built here from its
// event interface while the input is fed through an iterator that remembers the last byte the
// reader took. When an event arrives the reader has just finished the value's token (a number
// is followed by one byte of look-ahead), so the value's line is the line of the last
// non-blank byte taken.
#include "script_document.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace riprender {

namespace {

using json = nlohmann::json;

// An input iterator over the text that records the furthest byte dereferenced.
struct TrackingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char** last = nullptr;

  reference operator*() const {
    *last = at;
    return *at;
  }
  TrackingIterator& operator++() {
    ++at;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++at;
    return old;
  }
  bool operator==(const TrackingIterator& other) const { return at == other.at; }
  bool operator!=(const TrackingIterator& other) const { return at != other.at; }
};

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') breaks_.push_back(i);
  }
  // 1-based line of byte `offset`.
  int of(size_t offset) const {
    return int(std::upper_bound(breaks_.begin(), breaks_.end(), offset) - breaks_.begin()) + 1;
  }
  // The line of the last non-blank byte at or before `offset`.
  int of_token_ending_at(size_t offset) const {
    offset = std::min(offset, text_.empty() ? 0 : text_.size() - 1);
    while (offset > 0 && std::string_view(" \t\r\n").find(text_[offset]) != std::string_view::npos) --offset;
    return of(offset);
  }

 private:
  std::string_view text_;
  std::vector<size_t> breaks_;
};

class Builder {
 public:
  Builder(ScriptDocument& document, const Lines& lines, const char* begin, const char* const& last)
      : document_(document), lines_(lines), begin_(begin), last_(last) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
  bool string(std::string& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }  // never produced by the text reader
  bool key(std::string& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    failed_at_ = position;
    message_ = e.what();
    return false;
  }

  size_t failed_at() const { return failed_at_; }
  const std::string& message() const { return message_; }

 private:
  struct Frame {
    json* value;
    std::string path;
    std::string key;
    size_t index = 0;
  };

  int line_now() const { return lines_.of_token_ending_at(size_t(last_ - begin_)); }

  // The path of the value about to be stored in the innermost container.
  std::string next_path() {
    if (frames_.empty()) return "";
    Frame& f = frames_.back();
    if (f.value->is_array()) return f.path + "[" + std::to_string(f.index++) + "]";
    return f.path.empty() ? f.key : f.path + "." + f.key;
  }

  json* store(json&& v) {
    if (frames_.empty()) {
      document_.root = std::move(v);
      return &document_.root;
    }
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    // A repeated key keeps its last value, as the reader's own parser does.
    json& slot = (*f.value)[f.key];
    slot = std::move(v);
    return &slot;
  }

  bool put(json&& v) {
    std::string path = next_path();
    document_.lines[path] = line_now();
    store(std::move(v));
    return true;
  }

  bool open(json&& container) {
    std::string path = next_path();
    document_.lines[path] = line_now();
    json* at = store(std::move(container));
    frames_.push_back(Frame{at, std::move(path), {}, 0});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  ScriptDocument& document_;
  const Lines& lines_;
  const char* begin_;
  const char* const& last_;
  std::vector<Frame> frames_;
  size_t failed_at_ = 0;
  std::string message_;
};

// The reader's message without its "[json.exception...]" tag and its own byte position.
std::string plain_message(const std::string& what) {
  std::string m = what;
  if (auto close = m.find("] "); m.rfind("[json.exception", 0) == 0 && close != std::string::npos) m.erase(0, close + 2);
  if (auto colon = m.find(": "); m.rfind("parse error at", 0) == 0 && colon != std::string::npos)
    m = "parse error: " + m.substr(colon + 2);
  return m;
}

}  // namespace

bool read_script_document(std::string_view text, ScriptDocument& document, SyntaxError& error) {
  document = ScriptDocument{};
  Lines lines(text);
  const char* last = text.data();
  Builder builder(document, lines, text.data(), last);
  TrackingIterator first{text.data(), &last}, end{text.data() + text.size(), &last};
  if (json::sax_parse(first, end, &builder)) return true;
  error.line = lines.of_token_ending_at(builder.failed_at() > 0 ? builder.failed_at() - 1 : 0);
  error.message = plain_message(builder.message());
  return false;
}

}  // namespace riprender
