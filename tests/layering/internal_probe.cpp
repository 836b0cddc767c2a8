// Must not compile in a library's context: the engine's internals are private to the engine
// and its tests.
#include "platform/engine/surface.h"

int layering_probe = 0;
