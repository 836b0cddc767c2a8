// Binding the dither module by path: all four entry points or none.
#include "dither_library.h"

namespace {

DitherLibrary binding{};

template <typename Proc>
bool look_up(HMODULE module, const char* name, Proc& proc) {
  proc = reinterpret_cast<Proc>(GetProcAddress(module, name));
  return proc != nullptr;
}

}  // namespace

const DitherLibrary& current_dither_library() { return binding; }

void bind_dither_library(LPCWSTR path) {
  if (binding.module != nullptr || path == nullptr || path[0] == 0) return;
  DitherLibrary candidate{};
  candidate.module = LoadLibraryW(path);
  if (candidate.module == nullptr) return;
  // In the order the driver's own loader looks them up; the first one missing ends the search.
  const bool complete = look_up(candidate.module, "DITH_GetBrush", candidate.GetBrush) &&
                        look_up(candidate.module, "DITH_GetTable", candidate.GetTable) &&
                        look_up(candidate.module, "DITH_Convert8to1", candidate.Convert8to1) &&
                        look_up(candidate.module, "DITH_Convert8to1Ex", candidate.Convert8to1Ex);
  if (!complete) {
    FreeLibrary(candidate.module);
    return;
  }
  binding = candidate;
}

void unbind_dither_library() {
  if (binding.module != nullptr) FreeLibrary(binding.module);
  binding = DitherLibrary{};
}
