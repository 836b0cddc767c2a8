// The image library's start-up bookkeeping, for the library's own parts (image objects refuse
// work while it is not in service) and for tests.
#pragma once

#include <cstddef>

namespace platform::imaging {

// Start-ups that have not been ended yet.
size_t live_startups();
// True while at least one start-up is live.
bool in_service();

}  // namespace platform::imaging
