// The on and off runs of a styled line. LINEATTRS gives a style array of run lengths that
// alternate dash and gap (a gap first with LA_STARTGAP); an array of odd length is read twice
// per period so that dashes and gaps keep alternating. LA_ALTERNATE is the style of one pixel
// on, one off. The style state is where in the pattern the path begins: for cosmetic lines
// elStyleState.l counts pixels, for geometric lines elStyleState.e counts world units. The style
// runs on through every segment and figure of the path. The engine reads the state and never
// writes it back, so the same call repeated for every band of a page draws the same dashes.
#pragma once

#include <vector>

#include <win/winddi.h>

namespace engine {

struct LineStyle {
  bool styled = false;
  std::vector<double> ends;  // where each run of one period ends, increasing
  double period = 0;
  bool first_on = true;
  double offset = 0;

  // Index of the run that holds position p (measured from the start of the path).
  size_t run_at(double p, double* run_end) const;
  bool on(double p) const;
  bool on_run(size_t run) const { return (run % 2 == 0) == first_on; }
  // Moves to the run after `run`; `run_end` becomes that run's end.
  void next_run(size_t& run, double& run_end) const {
    run = (run + 1) % ends.size();
    run_end += ends[run] - (run ? ends[run - 1] : 0);
  }
};

// Cosmetic lines count in pixels (steps along the major axis); geometric ones in world units,
// multiplied by `scale` to reach the space the dashes are cut in.
LineStyle line_style(const LINEATTRS& la, bool geometric, double scale);

}  // namespace engine
