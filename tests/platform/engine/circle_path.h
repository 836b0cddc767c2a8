// A circle of four cubic arcs (the usual 0.5523 handle length), as a path in 28.4.
#pragma once

#include "platform/host/host.h"

namespace testsupport {

inline host::Path circle_path(double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  auto at = [](double x, double y) { return host::Path::fix(x, y); };
  host::Path p;
  p.move_to(at(cx + r, cy));
  p.bezier_to(at(cx + r, cy + k), at(cx + k, cy + r), at(cx, cy + r));
  p.bezier_to(at(cx - k, cy + r), at(cx - r, cy + k), at(cx - r, cy));
  p.bezier_to(at(cx - r, cy - k), at(cx - k, cy - r), at(cx, cy - r));
  p.bezier_to(at(cx + k, cy - r), at(cx + r, cy - k), at(cx + r, cy));
  p.close_figure();
  return p;
}

}  // namespace testsupport
