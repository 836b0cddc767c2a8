// The command's conversions are the platform's own, kept in this one file so that the command's
// other sources see nothing but the library's exports and the platform's declarations.
#include "command_text.h"

#include "platform/kernel/paths.h"

namespace zorbel_command {

std::u16string utf8_to_utf16(const std::string& text) { return platform::kernel::utf8_to_utf16(text); }

std::string utf16_to_utf8(const char16_t* text) { return platform::kernel::utf16_to_utf8(text); }

}  // namespace zorbel_command
