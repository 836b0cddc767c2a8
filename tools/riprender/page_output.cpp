#include "page_output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace riprender {

namespace {

bool ends_with(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

// The files being written (the page and, for a marker plane, a second one), for the interrupt
// handler: fixed buffers, since the handler may only call what is safe in a signal handler
// (unlink is).
constexpr int kPartialSlots = 2;
char g_partial[kPartialSlots][4096];
std::atomic<bool> g_partial_set[kPartialSlots];

extern "C" void remove_partial_and_stop(int sig) {
  for (int i = 0; i < kPartialSlots; ++i)
    if (g_partial_set[i].load()) unlink(g_partial[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The slot the path went into, or -1 when none is free (the file is then not removed on an
// interrupt).
int track_partial(const std::string& path) {
  if (path.size() >= sizeof g_partial[0]) return -1;
  for (int i = 0; i < kPartialSlots; ++i) {
    bool expected = false;
    if (g_partial_set[i].load()) continue;
    std::memcpy(g_partial[i], path.c_str(), path.size() + 1);
    if (g_partial_set[i].compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

void untrack_partial(int slot) {
  if (slot >= 0) g_partial_set[slot].store(false);
}

}  // namespace

std::optional<OutputFormat> output_format_for(const std::string& path) {
  if (ends_with(path, ".png")) return OutputFormat::Png;
  for (const char* ext : {".pbm", ".pgm", ".ppm", ".pnm"})
    if (ends_with(path, ext)) return OutputFormat::Pnm;
  return std::nullopt;
}

std::optional<OutputFormat> parse_output_format(const std::string& name) {
  if (name == "png") return OutputFormat::Png;
  if (name == "pnm") return OutputFormat::Pnm;
  return std::nullopt;
}

const char* pnm_extension(PixelKind kind) {
  return kind == PixelKind::Mono ? ".pbm" : kind == PixelKind::Grey ? ".pgm" : ".ppm";
}

size_t row_bytes(PixelKind kind, uint32_t width) {
  return kind == PixelKind::Mono ? (size_t(width) + 7) / 8 : kind == PixelKind::Grey ? width : size_t(width) * 3;
}

void install_interrupt_cleanup() {
  struct sigaction action {};
  action.sa_handler = remove_partial_and_stop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

struct PageOutput::State {
  OutputSpec spec;
  std::string partial;  // empty for standard output and for devices and pipes
  int partial_slot = -1;
  bool direct = false;  // writing straight into an existing device or pipe
  std::FILE* file = nullptr;
  std::vector<char> io_buffer;
  std::unique_ptr<RowEncoder> encoder;
  size_t bytes = 0;  // of one row in the file's layout

  // The queue between the renderer and the encoding thread: bands waiting to be encoded, and
  // buffers already encoded, kept for reuse.
  struct Band {
    std::vector<uint8_t> rows;
    uint32_t count = 0;
  };
  static constexpr size_t kInFlight = 2;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Band> waiting;
  std::vector<std::vector<uint8_t>> spare;
  size_t in_flight = 0;  // queued or being encoded
  bool closing = false, cancelled = false, failed = false;
  std::thread worker;

  void encode_bands() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return !waiting.empty() || closing || cancelled; });
      if (cancelled || (waiting.empty() && closing)) return;
      Band band = std::move(waiting.front());
      waiting.pop_front();
      const bool skip = failed;
      hold.unlock();
      bool ok = true;
      for (uint32_t y = 0; y < band.count && ok && !skip; ++y) ok = encoder->write_row(band.rows.data() + y * bytes);
      hold.lock();
      if (!ok) failed = true;
      spare.push_back(std::move(band.rows));
      --in_flight;
      changed.notify_all();
    }
  }

  void stop_worker(bool cancel) {
    {
      std::lock_guard<std::mutex> hold(lock);
      (cancel ? cancelled : closing) = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  void discard() {
    if (file && file != stdout) std::fclose(file);
    file = nullptr;
    if (!partial.empty()) {
      std::remove(partial.c_str());
      untrack_partial(partial_slot);
      partial_slot = -1;
      partial.clear();
    }
  }
};

PageOutput::PageOutput(const OutputSpec& spec) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.spec = spec;
  s.bytes = row_bytes(spec.kind, spec.width);
  struct stat existing {};
  if (spec.path == "-") {
    s.file = stdout;
  } else if (::stat(spec.path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    // A device or a pipe (/dev/null, a FIFO a reader waits on) is written where it is: a
    // partial file renamed over it would replace the device itself.
    s.file = std::fopen(spec.path.c_str(), "wb");
    s.direct = true;
    if (!s.file) return;
  } else {
    s.partial = spec.path + ".partial";
    s.partial_slot = track_partial(s.partial);
    s.file = std::fopen(s.partial.c_str(), "wb");
    if (!s.file) {
      s.discard();
      return;
    }
  }
  if (s.file != stdout) {
    s.io_buffer.resize(1 << 20);
    std::setvbuf(s.file, s.io_buffer.data(), _IOFBF, s.io_buffer.size());
  }
  s.encoder = spec.format == OutputFormat::Png ? make_png_encoder(s.file, spec) : make_pnm_encoder(s.file, spec);
  if (!s.encoder) {
    s.discard();
    return;
  }
  s.worker = std::thread([&s] { s.encode_bands(); });
}

PageOutput::~PageOutput() {
  State& s = *state_;
  s.stop_worker(true);
  s.encoder.reset();
  s.discard();
}

bool PageOutput::ok() const { return state_->encoder && state_->file; }

bool PageOutput::write_rows(const uint8_t* first, ptrdiff_t stride, uint32_t rows) {
  State& s = *state_;
  if (!ok()) return false;
  std::vector<uint8_t> buffer;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.in_flight < State::kInFlight || s.failed; });
    if (s.failed) return false;
    if (!s.spare.empty()) buffer = std::move(s.spare.back()), s.spare.pop_back();
  }
  buffer.resize(size_t(rows) * s.bytes);
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(buffer.data() + y * s.bytes, first + ptrdiff_t(y) * stride, s.bytes);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.waiting.push_back(State::Band{std::move(buffer), rows});
    ++s.in_flight;
  }
  s.changed.notify_all();
  return true;
}

bool PageOutput::commit() {
  State& s = *state_;
  if (!ok()) return false;
  s.stop_worker(false);
  bool good = !s.failed && s.encoder->finish() && std::fflush(s.file) == 0 && !std::ferror(s.file);
  s.encoder.reset();
  if (!good || s.file == stdout || s.direct) {
    if (s.file == stdout) s.file = nullptr;
    if (s.direct && s.file) good = std::fclose(s.file) == 0 && good, s.file = nullptr;
    s.discard();
    return good;
  }
  good = std::fclose(s.file) == 0;
  s.file = nullptr;
  if (good) good = std::rename(s.partial.c_str(), s.spec.path.c_str()) == 0;
  if (good) {
    untrack_partial(s.partial_slot);
    s.partial_slot = -1;
    s.partial.clear();
  }
  s.discard();
  return good;
}

}  // namespace riprender
