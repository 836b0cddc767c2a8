// The platform's <winver.h> for the Windows build: the system's own declarations, with the few
// names the toolchain's headers lack (windows_compat.h).
#pragma once

#include <windows.h>

#include "../windows_compat.h"
