// Paths of the stand-in: UTF-16 platform paths to UTF-8 Linux paths and back, and the platform
// root below which the temporary folder and the special folders lie.
#pragma once

#include <win/windef.h>

#include <string>

#include "platform/text/unicode.h"

namespace platform::kernel {

// The kernel converts names through the platform's one Unicode helper.
using platform::text::utf16_to_utf8;
using platform::text::utf8_to_utf16;

// A platform path as Linux sees it: UTF-8, every "\" turned into "/".
std::string native_path(LPCWSTR path);

// The platform root: $WINPLATFORM_ROOT when set and not empty, otherwise
// $XDG_DATA_HOME/winplatform, $HOME/.local/share/winplatform, or /tmp/winplatform-<uid>.
// Read afresh on every call so that tests may give each case its own root.
std::string platform_root();

// Creates a folder and its missing parents; true when it exists afterwards.
bool make_folders(const std::string& path);

// Copies `text` with its terminator into `buffer` of `size` characters when it fits. Returns
// the length copied, or the size needed including the terminator when it does not fit.
DWORD copy_out(const std::u16string& text, LPWSTR buffer, DWORD size);

}  // namespace platform::kernel
