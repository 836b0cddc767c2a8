// A private print system for tests: a system bus, IPP printers and CUPS schedulers started in a
// temporary folder, on free loopback ports, and ended by their process ids when their objects go
// away, also when a test fails. Waits are on conditions (a port owned by the process, a file, a
// job's state) with a generous safety limit past which they throw.
#pragma once

#include <cups/raster.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cups_test {

// How long a wait may take before the test fails; only a broken set-up ever reaches it.
inline constexpr std::chrono::seconds kSafetyLimit{60};

struct Run {
  int status = -1;  // exit status, or minus the signal that ended the program
  std::string out, err;
};

// Runs a program (a bare name is looked up in PATH, then /usr/sbin and /sbin) with extra
// environment variables, standard input from /dev/null, and collects both streams.
Run run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// A folder below the system temp folder, mode 0755 (cupsd's filters run as the lp user and must
// reach it, so the temp folder and those above it must let lp through, as /tmp does), removed with
// all it holds when destroyed.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A program started in its own process group, its streams in files; ended by its id (SIGTERM,
// SIGKILL after a while, always waited for) by stop() and the destructor.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::filesystem::path& out, const std::filesystem::path& err);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();  // false once it has ended (and been waited for)
  int status() const { return status_; }  // as Run::status, once ended
  void stop();  // SIGTERM, then SIGKILL past the grace time; waits
  void kill();  // SIGKILL to it and every process below it now; waits for it

 private:
  void reap(bool block);
  pid_t pid_ = -1;
  int status_ = -1;
};

// The process ids below pid (children, their children, ...), read from /proc.
std::vector<pid_t> descendants(pid_t pid);
// True while pid is a process that has not ended (a zombie nobody waits for counts as ended).
bool process_alive(pid_t pid);
// True when the process pid holds a listening TCP socket on 127.0.0.1:port.
bool listens_on(pid_t pid, int port);
// True when anything listens on 127.0.0.1:port (or [::1]:port).
bool port_in_use(int port);
// A port that was free on 127.0.0.1 a moment ago (bound to port 0, then closed).
int free_port();

// A private system bus: dbus-daemon with a configuration of ours (a unix socket in its folder, no
// services, a policy allowing everything local), for ippeveprinter.
class SystemBus {
 public:
  explicit SystemBus(const std::filesystem::path& folder);
  std::string address() const { return address_; }
  pid_t pid() const { return process_->pid(); }
  void stop() { process_->stop(); }

 private:
  std::filesystem::path folder_;
  std::string address_;
  std::unique_ptr<Process> process_;
};

// An IPP printer: ippeveprinter keeping every document it receives in its own folder, printing
// nothing, advertising nothing.
class IppPrinter {
 public:
  IppPrinter(const SystemBus& bus, const std::filesystem::path& folder, std::string name,
             std::string formats = "image/pwg-raster,image/png");
  std::string uri() const;  // ipp://127.0.0.1:PORT/ipp/print
  int port() const { return port_; }
  pid_t pid() const { return process_->pid(); }
  std::vector<std::filesystem::path> documents() const;  // the documents it kept, oldest first
  void wait_for_documents(size_t count) const;  // throws past the safety limit
  size_t jobs_received() const;  // the jobs it was sent, finished or not (it forgets finished ones after a while)
  void stop() { process_->stop(); }  // ends it now (the destructor does too)

 private:
  std::filesystem::path folder_;
  std::string name_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// A private cupsd with everything below its own folder: configuration, spool, logs, cache, state
// and ServerBin (the system's ipp backend and cups-exec, and the filters given, by name).
class Cupsd {
 public:
  // extra_configuration: lines added to cupsd.conf (limits, policies, ...).
  Cupsd(const std::filesystem::path& folder, std::vector<std::pair<std::string, std::filesystem::path>> filters = {},
        std::string extra_configuration = {});
  std::string server() const;  // "127.0.0.1:PORT", for CUPS_SERVER
  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }
  // A CUPS command (lpadmin, lp, lpstat, cancel, ...) with CUPS_SERVER set to this server.
  Run run(std::vector<std::string> argv) const;
  // lpadmin -p QUEUE -E -v URI -P PPD (an empty PPD: -m everywhere), without supply polling over
  // SNMP; extra_options go as -o NAME=VALUE. Returns once the queue is ready (an IPP
  // Everywhere one once its PPD is made); throws when lpadmin fails.
  void add_queue(const std::string& queue, const std::string& device_uri, const std::filesystem::path& ppd,
                 const std::vector<std::string>& extra_options = {});
  // lp -d QUEUE -o OPTION...; the job id. Throws when lp refuses it.
  int submit(const std::string& queue, const std::filesystem::path& file, const std::vector<std::string>& options = {});
  enum class JobEnd { completed, aborted, canceled, stopped };
  JobEnd wait_for_job(int job) const;  // until the job has ended; throws past the safety limit
  std::vector<int> jobs(const std::string& queue) const;  // the queue's job ids, any state, oldest first
  std::string error_log() const;
  pid_t pid() const { return process_->pid(); }
  void kill() { process_->kill(); }  // SIGKILL now, with everything it started (a node dying)
  void stop() { process_->stop(); }

 private:
  void write_configuration(int port) const;
  size_t queue_ready_count(const std::string& queue) const;  // "now available" lines in the log
  std::filesystem::path folder_;
  std::string extra_configuration_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

const char* to_string(Cupsd::JobEnd end);

// PWG raster read back; pixels are the page's rows of cupsBytesPerLine bytes.
struct RasterPage {
  cups_page_header2_t header;
  std::vector<uint8_t> pixels;
};
std::vector<RasterPage> read_pwg_raster(const std::filesystem::path& file);  // throws on a damaged file

}  // namespace cups_test
