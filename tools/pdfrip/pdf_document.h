// A PDF document as the renderer reads it: MuPDF's context and document, opened once, and one
// display list per page, recorded from the page's contents and replayed for every band. MuPDF's
// own messages are collected here instead of going to standard error, so that the command can
// put them under the page they concern.
#pragma once

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfrip {

// A page ready to be replayed: its display list, the transform from the page's own space to
// device pixels (the page's top-left pixel at (0, 0)) and its size in pixels.
struct PageList {
  fz_context* ctx = nullptr;
  fz_display_list* list = nullptr;
  fz_matrix ctm = fz_identity;
  int width = 0, height = 0;
  double width_mm = 0, height_mm = 0;

  PageList() = default;
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;
  ~PageList() {
    if (list) fz_drop_display_list(ctx, list);
  }
};

// A sheet of paper of a fixed size in pixels that pages are placed on, as a printer's media.
struct Sheet {
  int width = 0, height = 0;  // pixels at the recording's resolution
};

class Document {
 public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Opens the file; an encrypted file needs its password. Null with `error` when the file cannot
  // be opened (MuPDF repairs what it can: a file it cannot make sense of is an error), is
  // encrypted and the password is missing or wrong, or has no pages.
  static std::unique_ptr<Document> open(const std::string& path, const std::string& password, std::string& error);

  fz_context* context() const { return ctx_; }
  int page_count() const { return pages_; }

  // Page `number` (from 1) recorded at `dpi`. False with `error` when the page cannot be loaded
  // or interpreted at all, or when its size at this resolution is out of range.
  //
  // With a sheet, the page takes the sheet's size: a landscape page on portrait paper (or the
  // other way round) is turned a quarter clockwise, a page larger than the sheet is shrunk to fit
  // it (never enlarged), and the page is centred on whole pixels.
  bool record(int number, int dpi, PageList& page, std::string& error, const Sheet* sheet = nullptr);

  // MuPDF's warnings since the last call, each once, in order.
  std::vector<std::string> take_warnings();

 private:
  Document() = default;
  bool place_on_sheet(const fz_rect& bounds, float zoom, const Sheet& sheet, PageList& page, std::string& error);
  static void on_warning(void* self, const char* message);
  static void on_error(void* self, const char* message);

  fz_context* ctx_ = nullptr;
  fz_document* doc_ = nullptr;
  int pages_ = 0;
  std::vector<std::string> warnings_;
  std::string last_error_;
};

// The largest page the renderer takes, either way, and the pixels of a page side at most.
constexpr double kMaxPageMillimetres = 5000;
constexpr int kMaxPagePixels = 1 << 20;

}  // namespace pdfrip
