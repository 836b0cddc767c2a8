// The platform's <shlobj.h> for the Windows build: the system's own declarations, with the few
// names the toolchain's headers lack (windows_compat.h).
#pragma once

#include <windows.h>

#include <shfolder.h>
#include <shlobj.h>

#include "../windows_compat.h"
