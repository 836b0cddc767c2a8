// The colours of a palettised source as the engine reports them, with the fallback through the
// translation vector when the engine cannot say.
#pragma once

#include <win/winddi.h>

// Writes the n colours (red in the low byte) of a source with n palette entries. When the
// engine does not return exactly n, each colour is derived from translation entry i: on a 1-bit
// band white when the entry is non-zero, else black; on an 8-bit band the grey t = entry in all
// three components. Without a translation vector an index is its own entry, as the engine
// copies such a source; an index past the vector's end translates to 0, as the engine does.
void source_palette(XLATEOBJ* xlate, ULONG bandFormat, ULONG n, ULONG* entries);
