// What the page benchmarks share: where the riprender command and the examples are, and one run
// of the command as a process of its own with the peak memory it reports.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace bench_pages {

inline std::filesystem::path program_folder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// The examples folder beside this header's folder. The compiler may name this file relative to
// the build folder, the parent of this program's own folder.
inline std::filesystem::path examples_folder() {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(__FILE__).is_absolute() ? fs::path(__FILE__) : program_folder().parent_path() / __FILE__;
  return fs::weakly_canonical(source).parent_path().parent_path() / "examples";
}

inline std::filesystem::path example_page() { return examples_folder() / "page.json"; }

// Runs the command with `args` (its --summary goes to `summary_file`); false unless it ends well.
// The largest peak resident memory seen is kept in `peak_mb`.
inline bool render_once(const std::vector<std::string>& args, const std::string& summary_file, double& peak_mb) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, summary_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::ifstream in(summary_file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = text.rfind("peak ");
  if (at == std::string::npos) return false;
  peak_mb = std::max(peak_mb, std::strtod(text.c_str() + at + 5, nullptr));
  return true;
}

// Removes the run's files, those that were made.
inline void remove_files(std::initializer_list<std::string> paths) {
  std::error_code ec;
  for (const std::string& path : paths) std::filesystem::remove(path, ec);
}

// Runs the command once an iteration of `state`: the wall time of all runs in seconds (the parent
// only waits, so its own clock says nothing), or a negative value when a run failed, the
// benchmark then marked with `failure`.
inline double timed_runs(benchmark::State& state, const std::vector<std::string>& args, const std::string& summary_file,
                         double& peak_mb, const char* failure) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!render_once(args, summary_file, peak_mb)) {
      state.SkipWithError(failure);
      return -1;
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench_pages
