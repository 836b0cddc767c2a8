/*
 * Keeps one call list per live CallLogScope in a table keyed by scope id and guarded by one mutex.
 * Each recorded call is appended to every live list, so nested scopes all see it. The counter
 * call_logs rises and falls with the table, which lets the inline record_call skip the lock while
 * no scope exists.
 */
#include "platform/testing/call_log.h"

#include <map>
#include <mutex>

namespace platform::testing {

namespace detail {
std::atomic<int> call_logs{0};
}

namespace {
std::mutex log_mutex;
std::map<int, std::vector<EngineCall>>& logs() {
  static std::map<int, std::vector<EngineCall>> table;
  return table;
}
int next_log_id = 1;
}  // namespace

void detail::record_call_slow(const EngineCall& call) {
  std::lock_guard lock(log_mutex);
  for (auto& [id, log] : logs()) log.push_back(call);
}

CallLogScope::CallLogScope() {
  std::lock_guard lock(log_mutex);
  id_ = next_log_id++;
  // Creates the empty list here so that calls() and clear() find an entry with at().
  logs()[id_];
  detail::call_logs.fetch_add(1, std::memory_order_relaxed);
}

CallLogScope::~CallLogScope() {
  std::lock_guard lock(log_mutex);
  logs().erase(id_);
  detail::call_logs.fetch_sub(1, std::memory_order_relaxed);
}

std::vector<EngineCall> CallLogScope::calls() const {
  std::lock_guard lock(log_mutex);
  return logs().at(id_);
}

std::vector<EngineCall> CallLogScope::calls_of(const std::string& function) const {
  std::vector<EngineCall> out;
  for (auto& c : calls())
    if (c.function == function) out.push_back(c);
  return out;
}

void CallLogScope::clear() {
  std::lock_guard lock(log_mutex);
  logs().at(id_).clear();
}

}  // namespace platform::testing
