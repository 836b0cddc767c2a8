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

const DitherLibrary& CurrentDitherLibrary();
inline bool DitherLibraryBound() { return CurrentDitherLibrary().module != nullptr; }

// Loads the module at `path` and looks up its four entry points. A module that cannot be
// loaded or lacks an entry point leaves the binding clear (and is unloaded again). Does
// nothing when a module is bound already.
void BindDitherLibrary(LPCWSTR path);
// Unloads a bound module and clears the binding.
void UnbindDitherLibrary();
