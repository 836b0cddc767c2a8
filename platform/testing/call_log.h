// The engine call log: while a CallLogScope lives, engine entry points record their decisive
// arguments, for the few tests whose decision cannot be seen in the pixels (a stretch mode, a
// brush origin, a translation dropped). With no scope alive the cost is one predictable branch.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <win/windef.h>

namespace platform::testing {

struct EngineCall {
  std::string function;            // "EngBitBlt", "EngStretchBlt", ...
  ULONG rop4 = 0;                  // ROP4 where the call has one
  ULONG stretch_mode = 0;          // stretch mode where the call has one
  bool has_source = false;
  bool has_mask = false;
  bool has_brush = false;
  bool has_clip = false;
  bool translation = false;        // a translation object was passed
  std::optional<POINTL> brush_origin;
  std::optional<RECTL> target;     // the target rectangle as passed
  std::optional<RECTL> source;     // source rectangle, or source point as an empty rectangle
  BOOL result = FALSE;
};

namespace detail {
extern std::atomic<int> call_logs;
void record_call_slow(const EngineCall& call);
}  // namespace detail

inline bool call_log_active() {
  return __builtin_expect(detail::call_logs.load(std::memory_order_relaxed) != 0, 0);
}
inline void record_call(const EngineCall& call) {
  if (call_log_active()) detail::record_call_slow(call);
}

class CallLogScope {
 public:
  CallLogScope();
  ~CallLogScope();
  CallLogScope(const CallLogScope&) = delete;
  CallLogScope& operator=(const CallLogScope&) = delete;

  std::vector<EngineCall> calls() const;
  std::vector<EngineCall> calls_of(const std::string& function) const;
  void clear();

 private:
  int id_;
};

}  // namespace platform::testing
