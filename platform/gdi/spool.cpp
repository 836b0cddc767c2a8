// The spool folder: where the platform's printers put what they print, so that a user can look
// at it.
//
// Each document becomes a folder <root>/Spool/<document>-<nnnn>, holding page-0001.png,
// page-0002.png, ... (24-bit colour, the resolution in the pHYs chunk). <document> is the
// document's name with every character other than ASCII letters, digits, space, '.', '-' and
// '_' replaced by '_', without leading dots or spaces, at most 64 characters ("Document" when
// nothing is left); <nnnn> is the lowest number from 0001 that is free. The pages are written
// into a hidden folder ".partial-<random>" beside it, which is renamed to the document's name
// only when the document ends: a document is there complete or not at all. An aborted or
// failed document removes its hidden folder.
//
// Everything below the spool folder is created exclusively and reached through the folder's
// own descriptor without following links, so nothing planted there is written through or
// replaced.
#include "platform/gdi/printer.h"

#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gdi {
namespace {

constexpr size_t kNameLimit = 64;
constexpr int kMaxDocuments = 9999;

std::string folder_name(std::u16string_view document) {
  std::string out;
  for (char16_t c : document) {
    if (out.size() == kNameLimit) break;
    bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
                c == u'.' || c == u'-' || c == u'_';
    if (out.empty() && (c == u'.' || c == u' ')) continue;
    out += keep ? char(c) : '_';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "Document" : out;
}

DWORD error_of(int e) {
  switch (e) {
    case ENOSPC: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_WRITE_FAULT;
  }
}

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    if (platform::testing::fault_armed("SpoolWrite")) {
      errno = ENOSPC;
      return false;
    }
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, size -= size_t(n);
  }
  return true;
}

// libpng writes through this sink; a failed write stops the encoder by its error jump.
struct Sink {
  int fd;
  int error = 0;
};

void sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (!write_all(sink->fd, data, size)) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void sink_flush(png_structp) {}

// libpng's own handlers would print; errors only end the encoding.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// The page as a PNG file. Rows are filtered "up" at zlib level 1: fast on page-size images for
// files a few percent larger than the default settings give.
bool encode_png(int fd, const PageImage& page, int& error) {
  Sink sink{fd};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return error = ENOMEM, false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return error = ENOMEM, false;
  }
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, png_uint_32(page.dpi.x / 0.0254 + 0.5), png_uint_32(page.dpi.y / 0.0254 + 0.5),
                 PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < page.height; ++y)
      png_write_row(png, const_cast<png_bytep>(page.rows + ptrdiff_t(y) * page.stride));
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) error = sink.error ? sink.error : EIO;
  return ok;
}

class SpoolTarget final : public PrintTarget {
 public:
  ~SpoolTarget() override { abort(); }

  bool begin(std::u16string_view document) override {
    std::string spool = platform::kernel::platform_root() + "/Spool";
    if (!platform::kernel::make_folders(spool)) return fail(errno);
    spool_ = open(spool.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (spool_ < 0) return fail(errno);
    for (int attempt = 0; attempt < 100 && folder_ < 0; ++attempt) {
      uint64_t r = 0;
      if (getrandom(&r, sizeof r, 0) != sizeof r) return fail(errno);
      char name[40];
      std::snprintf(name, sizeof name, ".partial-%016llx", static_cast<unsigned long long>(r));
      if (mkdirat(spool_, name, 0700) != 0) {
        if (errno == EEXIST) continue;
        return fail(errno);
      }
      temp_ = name;
      folder_ = openat(spool_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (folder_ < 0) return fail(errno);
    }
    if (folder_ < 0) return fail(EEXIST);
    name_ = folder_name(document);
    return true;
  }

  bool page(const PageImage& page) override {
    if (folder_ < 0) return fail(EBADF);
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.png", pages_ + 1);
    int fd = openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
    ++pages_;  // from here on the file is ours to remove
    int error = 0;
    bool ok = encode_png(fd, page, error);
    if (close(fd) != 0 && ok) ok = false, error = errno;
    return ok ? true : fail(error);
  }

  bool end() override {
    if (folder_ < 0) return fail(EBADF);
    fchmod(folder_, 0755);
    for (int n = 1; n <= kMaxDocuments; ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%04d", n);
      std::string final_name = name_ + suffix;
      if (renameat2(spool_, temp_.c_str(), spool_, final_name.c_str(), RENAME_NOREPLACE) == 0) {
        close_all();
        return true;
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return fail(errno);
      // Without a rename that refuses to replace: claim the name with a folder of our own,
      // which a rename of a folder may replace as long as it stays empty.
      if (mkdirat(spool_, final_name.c_str(), 0755) != 0) {
        if (errno == EEXIST) continue;
        return fail(errno);
      }
      if (renameat(spool_, temp_.c_str(), spool_, final_name.c_str()) == 0) {
        close_all();
        return true;
      }
      int e = errno;
      unlinkat(spool_, final_name.c_str(), AT_REMOVEDIR);
      if (e != ENOTEMPTY && e != EEXIST) return fail(e);
    }
    return fail(EEXIST);
  }

  void abort() override {
    if (folder_ >= 0) {
      char name[32];
      for (int k = 1; k <= pages_; ++k) {
        std::snprintf(name, sizeof name, "page-%04d.png", k);
        unlinkat(folder_, name, 0);
      }
    }
    if (spool_ >= 0 && !temp_.empty()) unlinkat(spool_, temp_.c_str(), AT_REMOVEDIR);
    close_all();
  }

 private:
  bool fail(int e) {
    DWORD code = error_of(e);
    abort();
    SetLastError(code);
    return false;
  }

  void close_all() {
    if (folder_ >= 0) close(folder_);
    if (spool_ >= 0) close(spool_);
    folder_ = spool_ = -1;
    pages_ = 0;
    temp_.clear();
  }

  int spool_ = -1, folder_ = -1;
  std::string temp_, name_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<PrintTarget> make_spool_target() { return std::make_unique<SpoolTarget>(); }

}  // namespace gdi
