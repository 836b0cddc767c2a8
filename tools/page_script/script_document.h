// A JSON document read with the line of every value, so that a script error can name the line
// of the field it concerns. Values are addressed by their path as messages print it:
// "page.resolution", "operations[3].rect[2]".
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace riprender {

struct ScriptDocument {
  nlohmann::json root;
  std::map<std::string, int> lines;  // path -> line of the value's last character

  int line_of(const std::string& path) const {
    auto it = lines.find(path);
    return it == lines.end() ? 0 : it->second;
  }
};

struct SyntaxError {
  int line = 0;
  std::string message;
};

// Parses `text`; false with `error` filled when it is not well-formed JSON.
bool read_script_document(std::string_view text, ScriptDocument& document, SyntaxError& error);

}  // namespace riprender
