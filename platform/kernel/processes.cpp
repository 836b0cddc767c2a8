// Processes of the stand-in: Linux processes started with posix_spawn, waited for through a
// process descriptor, and the command line the platform hands a child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <win/winbase.h>
#include <win/winerror.h>

#include "platform/kernel/command_line.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

extern char** environ;

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace platform::kernel {

namespace {

// The child learns its whole command line from this variable (see GetCommandLineW).
constexpr char kCommandLineVariable[] = "WINPLATFORM_COMMAND_LINE";

// Owns one spawned child: its pid and, when the kernel offers one, a process descriptor. `ended_`
// and `exit_code_` are guarded by `mutex_` and set only by `reap`, so `wait`, `exit_code` and
// `terminate` all see the same single reaping of the child.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    // pidfd_open returns -1 when it fails, which leaves `descriptor_` at -1, and `wait` then falls
    // back to sleeping and checking every millisecond.
    descriptor_ = int(syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  // Closing the descriptor does not stop the child. A child that has already ended is reaped here;
  // one still running is left alone and is never reaped by this object.
  ~ProcessObject() override {
    if (descriptor_ >= 0) close(descriptor_);
    std::lock_guard lock(mutex_);
    reap(WNOHANG);  // a child that still runs keeps running
  }

  pid_t pid() const { return pid_; }

  // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when `ms` passed first.
  DWORD wait(DWORD ms) {
    {
      std::lock_guard lock(mutex_);
      // Checked before the deadline is computed, so a child that has already ended is reported at
      // once even when `ms` is 0.
      if (ended_ || reap(WNOHANG)) return WAIT_OBJECT_0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      // -1 makes poll block with no limit for INFINITE. Otherwise the slice is the time left, e.g.
      // `ms` 250 with 100 already gone gives 150.
      int slice = -1;
      if (ms != INFINITE) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Once the deadline has passed, a slice of 0 makes one last non-blocking round, and the
        // timeout is returned only after that round.
        if (left <= 0) slice = 0;
        else slice = int(std::min<long long>(left, INT_MAX));
      }
      if (descriptor_ >= 0) {
        pollfd p{descriptor_, POLLIN, 0};
        // The descriptor becomes readable when the child exits. A poll timeout (0) or an EINTR
        // falls through to the reap check below.
        const int r = poll(&p, 1, slice);
        if (r < 0 && errno != EINTR) return WAIT_FAILED;
      } else {
        // No process descriptor: look again every millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(slice < 0 ? 1 : std::min(slice, 1)));
      }
      {
        std::lock_guard lock(mutex_);
        if (ended_ || reap(WNOHANG)) return WAIT_OBJECT_0;
      }
      // Only reached after the reap check just above, so a child that ends right at the deadline
      // is still reported as ended.
      if (slice == 0) return WAIT_TIMEOUT;
    }
  }

  // Always succeeds. The code reads STILL_ACTIVE until the child has been reaped.
  bool exit_code(DWORD& code) {
    std::lock_guard lock(mutex_);
    if (!ended_) reap(WNOHANG);
    code = ended_ ? exit_code_ : STILL_ACTIVE;
    return true;
  }

  // Fails when the child has already been reaped or kill fails. `reap(0)` blocks until the killed
  // child is collected, and then the caller's code replaces the 137 that reap recorded, so after
  // terminate(5) the exit code reads 5.
  bool terminate(UINT code) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    if (kill(pid_, SIGKILL) != 0) return false;
    reap(0);
    exit_code_ = code;
    return true;
  }

 private:
  // True once the child has ended and is reaped; the lock must be held.
  bool reap(int flags) {
    // Once reaped, the pid is no longer this process's child, so waitpid must not be called for it
    // again.
    if (ended_) return true;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, flags);
    // `r` is 0 while the child still runs under WNOHANG and -1 on error; both leave `ended_`
    // false.
    if (r != pid_) return false;
    ended_ = true;
    // A normal exit keeps its 8-bit status. A death by signal becomes 128 plus the signal number,
    // e.g. SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
    return true;
  }

  pid_t pid_;
  int descriptor_ = -1;
  std::mutex mutex_;
  bool ended_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

// The thread handle of a started process: waits and closes like the process.
class ThreadObject : public KernelObject {
 public:
  // Shares the same ProcessObject, so waiting on hThread sees the same state, and it keeps that
  // object alive after hProcess is closed.
  explicit ThreadObject(std::shared_ptr<ProcessObject> process) : process(std::move(process)) {}
  std::shared_ptr<ProcessObject> process;
};

// Resolves a process handle or a thread handle to the shared ProcessObject; any other handle gives
// null.
std::shared_ptr<ProcessObject> process_of(HANDLE handle) {
  if (auto p = find_object_as<ProcessObject>(handle)) return p;
  if (auto t = find_object_as<ThreadObject>(handle)) return t->process;
  return nullptr;
}

std::u16string wide_string(LPCWSTR text) {
  const auto* p = reinterpret_cast<const char16_t*>(text);
  return p ? std::u16string(p) : std::u16string();
}

// The environment block as "NAME=value" strings: UTF-16 or 8-bit strings, each ended by a
// zero, the block by an empty one.
std::vector<std::string> environment_strings(LPVOID block, bool unicode) {
  std::vector<std::string> out;
  if (unicode) {
    // Walks string by string until it meets an empty one, so a block that starts with a zero gives
    // no variables at all.
    for (const char16_t* p = static_cast<const char16_t*>(block); *p; p += std::char_traits<char16_t>::length(p) + 1)
      out.push_back(utf16_to_utf8(p));
  } else {
    for (const char* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1) out.emplace_back(p);
  }
  return out;
}

}  // namespace

bool is_process_handle(HANDLE handle) { return process_of(handle) != nullptr; }

}  // namespace platform::kernel

WINBASEAPI BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                      LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                      LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation) {
  // At least one of the application name and the command line is required.
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine))
    return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  if (fault_armed("CreateProcessW")) return pk::fail(ERROR_FILE_NOT_FOUND, FALSE);
  // Without a command line, the application name is taken as the whole line.
  const std::u16string line = lpCommandLine ? pk::wide_string(lpCommandLine) : pk::wide_string(lpApplicationName);
  const std::vector<std::u16string> split = pk::split_command_line(line);
  const std::string program = lpApplicationName ? pk::native_path(lpApplicationName)
                                                : pk::native_path(reinterpret_cast<LPCWSTR>(split[0].c_str()));
  if (program.empty()) return pk::fail(ERROR_FILE_NOT_FOUND, FALSE);

  std::vector<std::string> args;
  // The child's argv comes from the split line, so argv[0] is the line's first word even when
  // lpApplicationName names another program.
  for (const std::u16string& a : split) args.push_back(pk::utf16_to_utf8(a));
  std::vector<std::string> env;
  if (lpEnvironment) {
    env = pk::environment_strings(lpEnvironment, (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
  } else {
    // Without a block, the child inherits this process's current environment.
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  }
  const std::string prefix = std::string(pk::kCommandLineVariable) + "=";
  // An inherited command-line variable is dropped so that the child sees only the line given here.
  // The child's GetCommandLineW then returns it verbatim.
  std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
  env.push_back(prefix + pk::utf16_to_utf8(line));

  std::vector<char*> argv, envp;
  // These pointers point into `args` and `env`, which must not change until posix_spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Declared outside the branch so that its text stays alive until the spawn.
  std::string folder;
  if (lpCurrentDirectory) {
    folder = pk::native_path(lpCurrentDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  pid_t pid = -1;
  // posix_spawn reports its error as its return value rather than in errno, hence the copy below
  // before fail_errno.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return pk::fail_errno(FALSE);
  }
  // Both handles share one ProcessObject. The process and thread ids are both the pid.
  auto process = std::make_shared<pk::ProcessObject>(pid);
  lpProcessInformation->hProcess = pk::register_object(process);
  lpProcessInformation->hThread = pk::register_object(std::make_shared<pk::ThreadObject>(process));
  lpProcessInformation->dwProcessId = DWORD(pid);
  lpProcessInformation->dwThreadId = DWORD(pid);
  return TRUE;
}

WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  if (fault_armed("WaitForSingleObject")) return pk::fail(ERROR_INVALID_FUNCTION, DWORD(WAIT_FAILED));
  auto process = pk::process_of(hHandle);
  // Only process and thread handles can be waited on here.
  if (!process) return pk::fail(ERROR_INVALID_HANDLE, DWORD(WAIT_FAILED));
  const DWORD r = process->wait(dwMilliseconds);
  // A failed poll is reported as ERROR_INVALID_FUNCTION.
  if (r == WAIT_FAILED) SetLastError(ERROR_INVALID_FUNCTION);
  return r;
}

WINBASEAPI BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto process = pk::process_of(hProcess);
  if (!process || !lpExitCode) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  return process->exit_code(*lpExitCode) ? TRUE : FALSE;
}

WINBASEAPI BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto process = pk::process_of(hProcess);
  if (!process) return pk::fail(ERROR_INVALID_HANDLE, FALSE);
  // Killing a child that has already ended, or a failed kill, is reported as access denied.
  return process->terminate(uExitCode) ? TRUE : pk::fail(ERROR_ACCESS_DENIED, FALSE);
}

// The line this process was started with: the one its parent passed to CreateProcessW when the
// arguments it was given are that line's arguments, otherwise its arguments joined by blanks,
// quoted where they hold blanks.
WINBASEAPI LPWSTR WINAPI GetCommandLineW(void) {
  // Computed once, on the first call; later changes to the environment are not seen.
  static const std::u16string line = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // /proc/self/cmdline ends each argument with a zero, e.g. "a\0b c\0" gives {"a", "b c"}.
    for (size_t i = 0; i < raw.size();) {
      const size_t end = raw.find('\0', i);
      args.push_back(raw.substr(i, end == std::string::npos ? std::string::npos : end - i));
      if (end == std::string::npos) break;
      i = end + 1;
    }
    if (const char* given = std::getenv(pk::kCommandLineVariable)) {
      const std::vector<std::u16string> split = pk::split_command_line(pk::utf8_to_utf16(given));
      // Argument 0 is not compared; the count and every later argument must match. A variable
      // inherited by a process started some other way would not match, so the line is rebuilt from
      // the arguments instead.
      bool same = split.size() == args.size();
      for (size_t i = 1; same && i < split.size(); ++i)
        same = pk::utf16_to_utf8(split[i]) == args[i];
      if (same) return pk::utf8_to_utf16(given);
    }
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) joined += ' ';
      // Arguments holding a blank or a tab, and empty ones, are wrapped in quotes: {"prog", "a b",
      // ""} gives prog "a b" "".
      const bool quote = args[i].find_first_of(" \t") != std::string::npos || args[i].empty();
      joined += quote ? "\"" + args[i] + "\"" : args[i];
    }
    return pk::utf8_to_utf16(joined);
  }();
  // Points into the static string, so it stays valid for the life of the process.
  return reinterpret_cast<LPWSTR>(const_cast<char16_t*>(line.c_str()));
}
