// Text between the command line (UTF-8) and the library's wide strings (UTF-16).
#pragma once

#include <string>

namespace zorbel_command {

std::u16string utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const char16_t* text);

}  // namespace zorbel_command
