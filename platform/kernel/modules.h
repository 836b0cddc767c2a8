// Module handles of the stand-in. A module loaded from a file is a Linux shared object and its
// handle is the dynamic loader's handle; the modules built into the stand-in ("shfolder.dll",
// "shell32.dll") have handles of their own. A null handle means the main program.
#pragma once

#include <win/winbase.h>

namespace platform::kernel {

// The dynamic loader's handle of a module, or null for a built-in or unknown module.
void* loader_handle(HMODULE module);

// The address of `symbol` when the module itself defines it (not one of its dependencies).
void* own_symbol(void* handle, const char* symbol);

}  // namespace platform::kernel
