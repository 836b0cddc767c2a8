// Compiles in a library's context: the platform's declarations are there.
#include <win/winddi.h>

ULONG layering_probe(SURFOBJ* surface) { return surface ? surface->iBitmapFormat : 0; }
