/*
 * Holds armed faults in an id-keyed table under one mutex. Each FaultScope adds its entry on
 * construction and removes it on destruction, and armed_faults follows the table size for the
 * inline fault_armed check. Every fault armed on a function counts each of its calls, and the call
 * fails if any of those faults is in range.
 */
#include "platform/testing/faults.h"

#include <map>
#include <mutex>

namespace platform::testing {

namespace detail {
std::atomic<int> armed_faults{0};
}

namespace {

struct Fault {
  std::string function;
  int nth;
  int count;
  int calls = 0;
  int failed = 0;
};

std::mutex fault_mutex;
std::map<int, Fault>& faults() {
  static std::map<int, Fault> table;
  return table;
}
int next_fault_id = 1;

}  // namespace

bool detail::fault_armed_slow(const char* function) {
  std::lock_guard lock(fault_mutex);
  bool fail = false;
  for (auto& [id, f] : faults()) {
    if (f.function != function) continue;
    ++f.calls;
    // With nth 2 and count 1, call 1 passes, call 2 fails (2 >= 2 and 2 < 3) and call 3 passes; a
    // count of 0 never fails.
    bool in_range = f.calls >= f.nth && (f.count < 0 || f.calls < f.nth + f.count);
    if (in_range) {
      ++f.failed;
      fail = true;
    }
  }
  return fail;
}

FaultScope::FaultScope(std::string function, int nth, int count) {
  std::lock_guard lock(fault_mutex);
  id_ = next_fault_id++;
  faults().emplace(id_, Fault{std::move(function), nth, count});
  detail::armed_faults.fetch_add(1, std::memory_order_relaxed);
}

FaultScope::~FaultScope() {
  std::lock_guard lock(fault_mutex);
  faults().erase(id_);
  detail::armed_faults.fetch_sub(1, std::memory_order_relaxed);
}

int FaultScope::calls() const {
  std::lock_guard lock(fault_mutex);
  return faults().at(id_).calls;
}

int FaultScope::failed() const {
  std::lock_guard lock(fault_mutex);
  return faults().at(id_).failed;
}

}  // namespace platform::testing
