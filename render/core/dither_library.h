// The process-wide binding of the dither module, shared by all contexts.
#pragma once

#include <dither.h>
#include <win/winbase.h>

struct DitherLibrary {
  HMODULE module;  // bound while non-null
  PFN_DITH_GetBrush GetBrush;
  PFN_DITH_GetTable GetTable;
  PFN_DITH_Convert8to1 Convert8to1;
  PFN_DITH_Convert8to1Ex Convert8to1Ex;
};

const DitherLibrary& current_dither_library();
inline bool dither_library_bound() { return current_dither_library().module != nullptr; }

// Loads the module at `path` and looks up its four entry points. A module that cannot be
// loaded or lacks an entry point leaves the binding clear (and is unloaded again). Does
// nothing when a module is bound already.
void bind_dither_library(LPCWSTR path);
// Unloads a bound module and clears the binding.
void unbind_dither_library();
