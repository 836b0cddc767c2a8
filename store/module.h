// The library's own module, for its resources and its folder.
#pragma once

#include <win/windef.h>

namespace zorbel {

HINSTANCE module_instance();

}  // namespace zorbel
