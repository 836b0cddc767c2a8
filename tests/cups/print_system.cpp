#include "tests/cups/print_system.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cups_test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long a process has to end after SIGTERM before it gets SIGKILL.
constexpr std::chrono::seconds kGraceTime{10};
// The pause between two looks at a condition being waited for.
constexpr std::chrono::milliseconds kPollInterval{10};
// Start-up attempts when the free port found was taken by someone else in the meantime.
constexpr int kStartAttempts = 5;

#ifndef CUPS_SERVERBIN
#define CUPS_SERVERBIN "/usr/lib/cups"
#endif
#ifndef CUPS_DATADIR
#define CUPS_DATADIR "/usr/share/cups"
#endif

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) fail("cannot write " + file.string());
}

// A new folder below parent, named prefix-XXXXXX, mode 0755.
fs::path make_folder(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp " + pattern + ": " + std::strerror(errno));
  if (chmod(pattern.c_str(), 0755) != 0) fail("chmod " + pattern + ": " + std::strerror(errno));
  return pattern;
}

void make_dirs(const fs::path& folder, mode_t mode = 0755) {
  fs::create_directories(folder);
  if (chmod(folder.c_str(), mode) != 0) fail("chmod " + folder.string() + ": " + std::strerror(errno));
}

void install_file(const fs::path& from, const fs::path& to, mode_t mode) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  if (chmod(to.c_str(), mode) != 0) fail("chmod " + to.string() + ": " + std::strerror(errno));
}

// A bare program name is looked up in PATH, then in the system folders a non-root PATH lacks
// (cupsd, lpadmin and ippeveprinter live in /usr/sbin).
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  fail("program not found: " + name);
}

// The caller's environment with the given variables set over it.
std::vector<std::string> environment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    std::string name(text.substr(0, text.find('=')));
    if (!env.contains(name)) result.emplace_back(text);
  }
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Starts argv in its own process group with the given file actions; the child's id.
pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            posix_spawn_file_actions_t* actions) {
  std::string program = find_program(argv.at(0));
  std::vector<std::string> envs = environment(env);
  std::vector<char*> args = pointers(argv), envp = pointers(envs);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (error != 0) fail("cannot start " + program + ": " + std::strerror(error));
  return pid;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

// Ends what a stopped process left behind: processes of its own it started and did not end.
void end_leftovers(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids)
    if (process_alive(pid)) ::kill(pid, SIGKILL);
  auto limit = Clock::now() + kSafetyLimit;
  for (pid_t pid : pids)
    while (process_alive(pid) && Clock::now() < limit) std::this_thread::sleep_for(kPollInterval);
}

// Inodes of the listening TCP sockets on the port in one of /proc/net/tcp{,6}, for the given
// local address in that file's hexadecimal form (empty: any address).
std::set<std::string> listening_inodes(const char* table, int port, const std::string& address) {
  std::set<std::string> inodes;
  std::istringstream lines(read_text(table));
  std::string line;
  std::getline(lines, line);  // the heading
  char wanted_port[8];
  std::snprintf(wanted_port, sizeof wanted_port, "%04X", port);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos || local.substr(colon + 1) != wanted_port) continue;
    if (address.empty() || local.substr(0, colon) == address) inodes.insert(inode);
  }
  return inodes;
}

const std::string kIpv4Loopback = "0100007F";
const std::string kIpv6Loopback = "00000000000000000000000001000000";

bool owns_socket(pid_t pid, const std::set<std::string>& inodes) {
  if (inodes.empty()) return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error)) {
    std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9))) return true;
  }
  return false;
}

// Waits until ready() holds; throws when process ends first or past the safety limit.
// Returns false when the process ended (its start-up failed, e.g. on a port taken meanwhile).
template <typename Ready>
bool wait_until_ready(Process& process, Ready ready) {
  auto limit = Clock::now() + kSafetyLimit;
  while (Clock::now() < limit) {
    if (ready()) return true;
    if (!process.running()) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  fail("a process did not become ready within the safety limit");
}

std::unique_ptr<http_t, decltype(&httpClose)> connect_local(int port) {
  std::unique_ptr<http_t, decltype(&httpClose)> http(
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr), httpClose);
  if (!http) fail("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + cupsLastErrorString());
  return http;
}

// Every job of a printer (any state) by id, with its state, from an IPP Get-Jobs request.
std::map<int, int> job_states(int port, const std::string& printer_uri, const char* resource) {
  auto http = connect_local(port);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  const char* wanted[] = {"job-id", "job-state"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http.get(), request, resource);
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(response);
    fail("Get-Jobs on " + printer_uri + " failed: " + cupsLastErrorString());
  }
  std::map<int, int> states;
  int id = 0;
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
    const char* name = ippGetName(attribute);
    if (!name) continue;
    if (!std::strcmp(name, "job-id")) id = ippGetInteger(attribute, 0);
    if (!std::strcmp(name, "job-state")) states[id] = ippGetInteger(attribute, 0);
  }
  ippDelete(response);
  return states;
}

}  // namespace

// The process ids below pid (children, their children, ...), read from /proc.
std::vector<pid_t> descendants(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::string stat = read_text(entry.path() / "stat");
    size_t end = stat.rfind(')');  // the command name may hold spaces and parentheses
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent) children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> result;
  std::vector<pid_t> pending{pid};
  while (!pending.empty()) {
    pid_t next = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(next);
    for (auto it = first; it != last; ++it) {
      result.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return result;
}

// True while pid is a process that has not ended (a zombie nobody waits for counts as ended).
bool process_alive(pid_t pid) {
  std::string stat = read_text(fs::path("/proc") / std::to_string(pid) / "stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

Run run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  try {
    pid = spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);

  Run run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  auto limit = Clock::now() + kSafetyLimit;
  int open_streams = 2;
  while (open_streams > 0 && Clock::now() < limit) {
    if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  if (open_streams > 0) ::kill(pid, SIGKILL);  // past the safety limit
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (open_streams > 0) fail(argv[0] + " did not end within the safety limit");
  run.status = decode_status(status);
  return run;
}

TempFolder::TempFolder() : path_(make_folder(fs::temp_directory_path(), "cups-test")) {}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  try {
    pid_ = spawn(argv, env, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() { stop(); }

void Process::reap(bool block) {
  if (pid_ < 0) return;
  int status = 0;
  pid_t done;
  do done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done == pid_) {
    status_ = decode_status(status);
    pid_ = -1;
  }
}

bool Process::running() {
  reap(false);
  return pid_ >= 0;
}

void Process::stop() {
  if (!running()) return;
  pid_t pid = pid_;
  std::vector<pid_t> below = descendants(pid);
  ::kill(pid, SIGTERM);
  auto limit = Clock::now() + kGraceTime;
  while (running() && Clock::now() < limit) std::this_thread::sleep_for(kPollInterval);
  if (running()) {
    below = descendants(pid);
    ::kill(pid, SIGKILL);
    reap(true);
  }
  end_leftovers(below);
}

void Process::kill() {
  if (!running()) return;
  // A dying machine takes everything on it: the process and all it started (a scheduler's
  // filters and backends run in process groups of their own, so the group is not enough).
  std::vector<pid_t> below = descendants(pid_);
  ::kill(pid_, SIGKILL);
  for (pid_t pid : below) ::kill(pid, SIGKILL);
  reap(true);
  end_leftovers(below);
}

bool listens_on(pid_t pid, int port) {
  return owns_socket(pid, listening_inodes("/proc/net/tcp", port, kIpv4Loopback));
}

bool port_in_use(int port) {
  return !listening_inodes("/proc/net/tcp", port, "").empty() || !listening_inodes("/proc/net/tcp6", port, "").empty();
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    fail("cannot bind a loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

// ---- the system bus ----

SystemBus::SystemBus(const fs::path& folder) : folder_(make_folder(folder, "bus")) {
  // A system bus of our own, reached through a socket in our folder only: no service activation,
  // every local peer allowed everything. ippeveprinter only needs one to exist, but its DNS-SD
  // client waits 25 s and gives up when a rule holds back any of the bus's own messages (a
  // send_destination rule alone does), hence the rules without conditions.
  write_text(folder_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + (folder_ / "socket").string() +
                                       R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)");
  fs::path address_file = folder_ / "address";
  // The daemon writes its address once it is listening.
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(), "--nofork",
                               "--nopidfile", "--print-address=1"},
      std::map<std::string, std::string>{}, address_file, folder_ / "stderr");
  bool ready = wait_until_ready(*process_, [&] { return read_text(address_file).find('\n') != std::string::npos; });
  if (!ready) fail("dbus-daemon ended at start-up: " + read_text(folder_ / "stderr"));
  address_ = read_text(address_file);
  address_.resize(address_.find('\n'));
}

// ---- the IPP printer ----

IppPrinter::IppPrinter(const SystemBus& bus, const fs::path& folder, std::string name, std::string formats)
    : folder_(make_folder(folder, "printer")), name_(std::move(name)) {
  make_dirs(folder_ / "spool");
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = free_port();
    // -n localhost: ippeveprinter listens on the name's IPv4 and IPv6 addresses and gives up
    // when either fails, so 127.0.0.1 alone (no IPv6 address) cannot start it; localhost keeps
    // both on loopback. -r off advertises nothing; it still needs a system bus to start.
    process_ = std::make_unique<Process>(
        std::vector<std::string>{"ippeveprinter", "-k", "-c", "/bin/true", "-f", formats, "-p", std::to_string(port_),
                                 "-n", "localhost", "-r", "off", "-d", (folder_ / "spool").string(), name_},
        std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}}, folder_ / "stdout",
        folder_ / "stderr");
    // Both listeners are made before it serves; the IPv6 one after the IPv4 one.
    bool ready = wait_until_ready(*process_, [&] {
      return listens_on(process_->pid(), port_) &&
             owns_socket(process_->pid(), listening_inodes("/proc/net/tcp6", port_, kIpv6Loopback));
    });
    if (ready) return;
  }
  fail("ippeveprinter did not start: " + read_text(folder_ / "stderr"));
}

std::string IppPrinter::uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

size_t IppPrinter::jobs_received() const { return job_states(port_, uri(), "/ipp/print").size(); }

std::vector<fs::path> IppPrinter::documents() const {
  // Kept documents are named JOBID-NAME.EXT; NAME.prn files are what the print command wrote.
  std::vector<std::pair<int, fs::path>> kept;
  for (const auto& entry : fs::directory_iterator(folder_ / "spool")) {
    std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path().extension() != ".prn")
      kept.emplace_back(std::atoi(file.c_str()), entry.path());
  }
  // Only the documents of jobs the printer has finished are whole. Asked after the files were
  // listed, it names every job of theirs unless it has finished and since forgotten it: a job it
  // does not name is finished too.
  std::map<int, int> states = job_states(port_, uri(), "/ipp/print");
  std::erase_if(kept, [&](const auto& document) {
    auto it = states.find(document.first);
    return it != states.end() && it->second < IPP_JSTATE_CANCELED;
  });
  std::sort(kept.begin(), kept.end());
  std::vector<fs::path> result;
  for (auto& [job, path] : kept) result.push_back(path);
  return result;
}

void IppPrinter::wait_for_documents(size_t count) const {
  auto limit = Clock::now() + kSafetyLimit;
  while (documents().size() < count) {
    if (Clock::now() >= limit)
      fail("the printer kept " + std::to_string(documents().size()) + " documents, not " + std::to_string(count));
    std::this_thread::sleep_for(kPollInterval);
  }
}

// ---- the scheduler ----

Cupsd::Cupsd(const fs::path& folder, std::vector<std::pair<std::string, fs::path>> filters,
             std::string extra_configuration)
    : folder_(make_folder(folder, "cupsd")), extra_configuration_(std::move(extra_configuration)) {
  // cupsd started by root runs filters and backends as lp through ServerBin/daemon/cups-exec, and
  // runs only programs that are owned by root (or the user it runs as) and not writable by group
  // or others, in folders alike; lp must be able to reach them. Copies made here are ours, mode
  // 0755, in folders of mode 0755, which satisfies it. A backend of mode 0700 would be run as
  // root instead; the ipp backend does not need root to reach a printer on loopback, so it keeps
  // the system's 0755 and runs as lp like the filters.
  for (const char* sub :
       {"root", "spool", "spool/tmp", "log", "cache", "state", "bin", "bin/backend", "bin/filter", "bin/daemon"})
    make_dirs(folder_ / sub);
  install_file(fs::path(CUPS_SERVERBIN) / "backend/ipp", folder_ / "bin/backend/ipp", 0755);
  install_file(fs::path(CUPS_SERVERBIN) / "daemon/cups-exec", folder_ / "bin/daemon/cups-exec", 0755);
  for (const auto& [name, program] : filters) install_file(program, folder_ / "bin/filter" / name, 0755);

  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = free_port();
    write_configuration(port_);
    process_ =
        std::make_unique<Process>(std::vector<std::string>{"cupsd", "-f", "-c", (folder_ / "cupsd.conf").string(), "-s",
                                                           (folder_ / "cups-files.conf").string()},
                                  std::map<std::string, std::string>{}, folder_ / "stdout", folder_ / "stderr");
    if (wait_until_ready(*process_, [&] { return listens_on(process_->pid(), port_); })) return;
  }
  fail("cupsd did not start: " + read_text(folder_ / "stderr") + error_log());
}

void Cupsd::write_configuration(int port) const {
  std::string root = folder_.string();
  // FatalErrors listen: a port taken between our look and its start ends it, and we retry.
  // DirtyCleanInterval 0: queue and job files are written at once, not up to 30 s late.
  write_text(folder_ / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) + R"(
Browsing No
WebInterface No
LogLevel debug
MaxLogSize 0
FatalErrors config listen
DirtyCleanInterval 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)" + extra_configuration_ + "\n");
  write_text(folder_ / "cups-files.conf",
             "ServerRoot " + root + "/root\nRequestRoot " + root + "/spool\nTempDir " + root + "/spool/tmp\nCacheDir " +
                 root + "/cache\nStateDir " + root + "/state\nServerBin " + root +
                 "/bin\nDataDir " CUPS_DATADIR "\nAccessLog " + root + "/log/access_log\nErrorLog " + root +
                 "/log/error_log\nPageLog " + root + "/log/page_log\n");
}

std::string Cupsd::server() const { return "127.0.0.1:" + std::to_string(port_); }

Run Cupsd::run(std::vector<std::string> argv) const { return run_program(argv, {{"CUPS_SERVER", server()}}); }

void Cupsd::add_queue(const std::string& queue, const std::string& device_uri, const fs::path& ppd,
                      const std::vector<std::string>& extra_options) {
  // Without cupsSNMPSupplies=false the ipp backend waits seconds per job for supply levels from
  // the printer's SNMP port, which nothing answers on loopback.
  std::vector<std::string> argv{"lpadmin", "-p", queue, "-E", "-v", device_uri, "-o", "cupsSNMPSupplies=false"};
  if (ppd.empty()) {
    argv.insert(argv.end(), {"-m", "everywhere"});
  } else {
    argv.insert(argv.end(), {"-P", ppd.string()});
  }
  for (const auto& option : extra_options) argv.insert(argv.end(), {"-o", option});
  size_t ready_before = queue_ready_count(queue);
  Run result = run(argv);
  if (result.status != 0) fail("lpadmin failed: " + result.err + result.out);
  if (!ppd.empty()) return;
  // cupsd answers lpadmin -m everywhere at once and makes the PPD from the printer's attributes
  // in a thread of its own afterwards, the queue a raw one meanwhile. When done it makes the queue
  // available and accepting, undoing a change made to it in between (cupsreject, cupsdisable, a
  // job refused): wait for that, which only its log tells.
  auto limit = Clock::now() + kSafetyLimit;
  while (queue_ready_count(queue) == ready_before) {
    if (Clock::now() >= limit) fail("queue " + queue + " got no PPD within the safety limit:\n" + error_log());
    std::this_thread::sleep_for(kPollInterval);
  }
}

size_t Cupsd::queue_ready_count(const std::string& queue) const {
  std::string log = error_log(), line = "Printer \"" + queue + "\" is now available.";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++count;
  return count;
}

int Cupsd::submit(const std::string& queue, const fs::path& file, const std::vector<std::string>& options) {
  std::vector<std::string> argv{"lp", "-d", queue};
  for (const auto& option : options) argv.insert(argv.end(), {"-o", option});
  argv.push_back(file.string());
  Run result = run(argv);
  // "request id is QUEUE-JOB (1 file(s))"
  std::string prefix = "request id is " + queue + "-";
  size_t at = result.out.find(prefix);
  if (result.status != 0 || at == std::string::npos) fail("lp failed: " + result.err + result.out);
  return std::atoi(result.out.c_str() + at + prefix.size());
}

Cupsd::JobEnd Cupsd::wait_for_job(int job) const {
  auto http = connect_local(port_);
  std::string job_uri = "ipp://" + server() + "/jobs/" + std::to_string(job);
  auto limit = Clock::now() + kSafetyLimit;
  while (true) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, job_uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(http.get(), request, "/jobs/");
    ipp_attribute_t* state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    if (!state) fail("job " + std::to_string(job) + ": " + cupsLastErrorString());
    switch (value) {
      case IPP_JSTATE_COMPLETED: return JobEnd::completed;
      case IPP_JSTATE_ABORTED: return JobEnd::aborted;
      case IPP_JSTATE_CANCELED: return JobEnd::canceled;
      // A filter that fails leaves its job stopped whatever the error policy: an end as well.
      case IPP_JSTATE_STOPPED: return JobEnd::stopped;
      default: break;
    }
    if (Clock::now() >= limit) fail("job " + std::to_string(job) + " did not end within the safety limit");
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::vector<int> Cupsd::jobs(const std::string& queue) const {
  std::vector<int> ids;
  for (auto [id, state] : job_states(port_, "ipp://" + server() + "/printers/" + queue, "/")) ids.push_back(id);
  return ids;
}

std::string Cupsd::error_log() const { return read_text(folder_ / "log/error_log"); }

const char* to_string(Cupsd::JobEnd end) {
  switch (end) {
    case Cupsd::JobEnd::completed: return "completed";
    case Cupsd::JobEnd::aborted: return "aborted";
    case Cupsd::JobEnd::canceled: return "canceled";
    case Cupsd::JobEnd::stopped: return "stopped";
  }
  return "?";
}

// ---- PWG raster ----

std::vector<RasterPage> read_pwg_raster(const fs::path& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + file.string());
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  if (!raster) {
    close(fd);
    fail(file.string() + " is not a raster stream");
  }
  std::vector<RasterPage> pages;
  std::string error;
  RasterPage page;
  while (error.empty() && cupsRasterReadHeader2(raster, &page.header)) {
    const auto& h = page.header;
    uint64_t bytes = uint64_t(h.cupsBytesPerLine) * h.cupsHeight;
    if (h.cupsBytesPerLine == 0 || h.cupsHeight == 0 || bytes > (uint64_t(1) << 30) ||
        uint64_t(h.cupsWidth) * h.cupsBitsPerPixel > uint64_t(h.cupsBytesPerLine) * 8) {
      error = "page " + std::to_string(pages.size() + 1) + " has a damaged header";
      break;
    }
    page.pixels.resize(size_t(bytes));
    for (unsigned y = 0; y < h.cupsHeight && error.empty(); ++y)
      if (cupsRasterReadPixels(raster, page.pixels.data() + size_t(y) * h.cupsBytesPerLine, h.cupsBytesPerLine) !=
          h.cupsBytesPerLine)
        error = "page " + std::to_string(pages.size() + 1) + " ends at row " + std::to_string(y);
    if (error.empty()) pages.push_back(std::move(page));
    page = RasterPage{};
  }
  cupsRasterClose(raster);
  close(fd);
  if (!error.empty()) fail(file.string() + ": " + error);
  return pages;
}

}  // namespace cups_test
