// The library's own module, for its resources and its folder.
#pragma once

#include <win/windef.h>

namespace zorbel {

// The entry point's module, kept for module_instance.
void remember_module_instance(HINSTANCE module);
// The module this code was linked into: the one the entry point was called for, or, in a program
// that links the code directly and gets no entry-point call, the module found through an address
// inside it.
HINSTANCE module_instance();

}  // namespace zorbel
