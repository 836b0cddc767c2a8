// Where a rendered page goes: a PNG or a raw PBM/PGM/PPM file, or standard output, written
// row by row while the page renders.
//
// A file is written under OUT.partial and renamed to OUT once the whole page is in it; a page
// that fails, is cancelled or is interrupted (SIGINT, SIGTERM, SIGHUP) leaves no file behind.
// Standard output cannot be taken back: a failure there is reported by the exit status alone.
//
// Encoding runs on a thread of its own: the renderer hands each finished band over through a
// bounded queue (two bands in flight at most) and goes on with the next band while the last one
// is compressed and written. An error on the writing side stops the renderer at its next band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace riprender {

enum class PixelKind { Mono, Grey, Rgb };  // 1-bit (a set bit is white), 8-bit grey, R G B
enum class OutputFormat { Png, Pnm };
enum class PngCompression { Fast, Small };

// The format a file name asks for: .png, or .pbm/.pgm/.ppm/.pnm; nothing for other names.
std::optional<OutputFormat> output_format_for(const std::string& path);
std::optional<OutputFormat> parse_output_format(const std::string& name);  // "png", "pnm"
const char* pnm_extension(PixelKind kind);                                  // ".pbm", ...

struct OutputSpec {
  std::string path;  // "-" for standard output
  OutputFormat format = OutputFormat::Png;
  PngCompression compression = PngCompression::Fast;
  uint32_t width = 0, height = 0, dpi = 0;
  PixelKind kind = PixelKind::Rgb;
};

// Rows in the file's own layout (see PixelKind) go in, encoded bytes go out.
class RowEncoder {
 public:
  virtual ~RowEncoder() = default;
  virtual bool write_row(const uint8_t* row) = 0;
  virtual bool finish() = 0;  // the end of the file, flushed
};

std::unique_ptr<RowEncoder> make_png_encoder(std::FILE* file, const OutputSpec& spec);
std::unique_ptr<RowEncoder> make_pnm_encoder(std::FILE* file, const OutputSpec& spec);

// Bytes of one row in the file's layout.
size_t row_bytes(PixelKind kind, uint32_t width);

// Makes SIGINT, SIGTERM and SIGHUP remove the file being written before the process ends as the
// signal would end it. For programs; a library leaves the process's signals alone.
void install_interrupt_cleanup();

class PageOutput {
 public:
  // Opens the output and starts the encoding thread; ok() tells whether that worked.
  explicit PageOutput(const OutputSpec& spec);
  ~PageOutput();  // without commit(): stops the thread and removes what was written
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  bool ok() const;
  // Queues `rows` rows, `stride` bytes apart, for encoding; waits while two bands are queued.
  // False once the writing side has failed (nothing more is taken then).
  bool write_rows(const uint8_t* first, ptrdiff_t stride, uint32_t rows);
  // Waits for every queued row, ends the file and gives it its name. False on any error, and
  // nothing is left behind then.
  bool commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace riprender
