// The display driver's Direct3D records. The toolchain's <winddi.h> includes this header, which
// the toolchain does not ship; nothing of it is named where a printer driver reaches, so it is
// empty.
#pragma once
