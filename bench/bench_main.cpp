// Runs every registered benchmark and prints the table: operation, pixels per second of our
// implementation, its ratio to the memory baseline and to pixman (higher is faster).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Runs are not passed on to ConsoleReporter::ReportRuns, so main's table is the only place their
// rates appear.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<std::string, double>> rates;  // operation -> who -> pixels/s
  // Operations in the order first seen, so the table follows registration order rather than the
  // map's alphabetical order.
  std::vector<std::string> order;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skipped runs leave no entry, so their ratios print "-".
      if (run.error_occurred) continue;
      std::string name = run.benchmark_name();
      // The split is at the last slash, so an operation may contain slashes: "1-bit ROP4 with
      // mask, offsets 1/3/5/engine" gives who "engine" and keeps "1/3/5" in the operation.
      auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::string op = name.substr(0, slash), who = name.substr(slash + 1);
      auto it = run.counters.find("pixels");
      if (it == run.counters.end()) continue;
      if (!rates.count(op)) order.push_back(op);
      // set_pixels makes the counter a rate, so this is already pixels per second. A later run
      // with the same name overwrites the earlier one.
      rates[op][who] = it->second.value;
    }
  }
};

// Engine rate over the other's rate. For example, 500e6 over 250e6 prints "2.00x". The result is
// "-" when either is missing or the other is not positive.
std::string ratio(const std::map<std::string, double>& r, const char* who) {
  auto mine = r.find("engine"), other = r.find(who);
  if (mine == r.end() || other == r.end() || other->second <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fx", mine->second / other->second);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-44s %14s %12s %10s\n", "operation (band 4960 x 128 unless named)", "Mpixels/s", "vs memory", "vs pixman");
  std::printf("(vs memory: memcpy of the bytes the operation touches, or memset for fills; higher is faster)\n");
  for (const std::string& op : reporter.order) {
    const auto& r = reporter.rates[op];
    auto mine = r.find("engine");
    // memcpy is the baseline when present; fill rows fall back to memset.
    std::string memory = r.count("memcpy") ? ratio(r, "memcpy") : ratio(r, "memset");
    std::printf("%-44s %14.1f %12s %10s\n", op.c_str(), mine == r.end() ? 0.0 : mine->second / 1e6,
                memory.c_str(), ratio(r, "pixman").c_str());
  }
  return 0;
}
