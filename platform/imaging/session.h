// The image library's start-up bookkeeping, for the library's own parts (image objects refuse
// work while it is not in service) and for tests.
#pragma once

#include <cstddef>

namespace platform::imaging {

// Start-ups that have not been ended yet.
size_t live_startups();
// True while at least one start-up is live.
bool in_service();

// Images and graphics objects handed out and not yet released, so tests can show that every
// path gives back what it made.
size_t live_images();
size_t live_graphics();

}  // namespace platform::imaging
