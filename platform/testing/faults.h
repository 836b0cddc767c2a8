// Fault injection for tests: make the Nth call of a named platform function fail.
//
// Platform functions that can fail ask `fault_armed("EngCreateBitmap")` on entry and take their
// documented failure path when it answers true. With nothing armed the cost is one predictable
// branch on a relaxed atomic load.
#pragma once

#include <atomic>
#include <string>

namespace platform::testing {

namespace detail {
extern std::atomic<int> armed_faults;
bool fault_armed_slow(const char* function);
}  // namespace detail

inline bool fault_armed(const char* function) {
  if (__builtin_expect(detail::armed_faults.load(std::memory_order_relaxed) == 0, 1)) return false;
  return detail::fault_armed_slow(function);
}

// Arms a fault for the life of the scope: calls nth, nth+1, ..., nth+count-1 (counted from 1,
// from the moment the scope starts) of `function` fail. count < 0 fails every call from nth on.
class FaultScope {
 public:
  FaultScope(std::string function, int nth, int count = 1);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

  // Calls of the function seen since the scope started, and how many of them were failed.
  int calls() const;
  int failed() const;

 private:
  int id_;
};

}  // namespace platform::testing
