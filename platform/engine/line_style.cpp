/*
 * Turns a LINEATTRS style into the cumulative ends of one period of on and off runs, plus a start
 * offset taken from the style state. run_at and on then map a path position to its run without
 * changing the LineStyle.
 */
#include "platform/engine/line_style.h"

#include <algorithm>
#include <cmath>

namespace engine {

LineStyle line_style(const LINEATTRS& la, bool geometric, double scale) {
  LineStyle s;
  std::vector<double> runs;
  if (!geometric && (la.fl & LA_ALTERNATE)) {
    runs = {1, 1};
  } else if ((la.fl & LA_STYLED) && la.pstyle && la.cstyle) {
    for (ULONG i = 0; i < la.cstyle; ++i) {
      double v = geometric ? double(la.pstyle[i].e) * scale : double(la.pstyle[i].l);
      runs.push_back(std::isfinite(v) && v > 0 ? v : 0);
    }
    // An odd count would put a dash after a dash where one period meets the next; {3} becomes {3,
    // 3}, and {2, 1, 1} becomes {2, 1, 1, 2, 1, 1}.
    if (runs.size() % 2) runs.insert(runs.end(), runs.begin(), runs.end());
  }
  double total = 0;
  for (double r : runs) s.ends.push_back(total += r);
  // No runs at all, or runs that are all zero or sum to infinity, leave the line unstyled, so it
  // draws solid.
  if (!(total > 0) || !std::isfinite(total)) return LineStyle{};
  s.styled = true;
  s.period = total;
  s.first_on = !(la.fl & LA_STARTGAP) || (!geometric && (la.fl & LA_ALTERNATE));
  double start = geometric ? double(la.elStyleState.e) * scale : double(la.elStyleState.l);
  // For example, a state of 7 with a period of 5 starts 2 into the pattern.
  s.offset = std::isfinite(start) ? std::fmod(std::fabs(start), total) : 0;
  return s;
}

size_t LineStyle::run_at(double p, double* run_end) const {
  double turns = std::floor((p + offset) / period);
  double q = p + offset - turns * period;
  size_t i = size_t(std::upper_bound(ends.begin(), ends.end(), q) - ends.begin());
  // q can round to exactly the period, past the last end; that position is run 0 of the next turn.
  if (i >= ends.size()) i = 0, turns += 1, q -= period;  // rounding at the very end of a period
  if (run_end) *run_end = turns * period + ends[i] - offset;
  return i;
}

bool LineStyle::on(double p) const {
  if (!styled) return true;
  return (run_at(p, nullptr) % 2 == 0) == first_on;
}

}  // namespace engine
