// Command lines as the platform splits them into arguments.
#pragma once

#include <string>
#include <vector>

namespace platform::kernel {

// Blanks and tabs outside double quotes separate arguments. 2n backslashes before a quote give
// n backslashes and the quote opens or closes a quoted part; 2n + 1 give n and a literal quote;
// backslashes before anything else are literal. Inside a quoted part two quotes give one. The
// first argument, the program, ends at the first blank outside quotes and takes no escapes.
std::vector<std::u16string> split_command_line(const std::u16string& line);

}  // namespace platform::kernel
