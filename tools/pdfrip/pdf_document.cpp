/*
 * Wraps MuPDF for the renderer. open makes a context whose warning and error callbacks point at
 * this Document, turns antialiasing off, registers the document handlers, then opens, unlocks and
 * counts the pages. record turns one page into a display list plus a transform and a pixel size,
 * either from the page's own rounded bounds or, with a sheet, through place_on_sheet. Warnings
 * pile up in warnings_ until take_warnings empties them, while last_error_ holds only MuPDF's
 * latest error message. A PageList keeps this Document's context for its destructor, so the
 * Document has to outlive every PageList it filled.
 */
#include "pdf_document.h"

#include <algorithm>
#include <cmath>

namespace pdfrip {

namespace {

// MuPDF unwinds with longjmp: the calls below keep no C++ object with a destructor alive across
// a call that may throw, and turn MuPDF's errors into return values.

fz_document* open_file(fz_context* ctx, const char* path) {
  fz_document* doc = nullptr;
  // fz_var keeps doc's value reliable after MuPDF longjmps back into fz_catch; without it the null
  // set in the catch could be lost.
  fz_var(doc);
  fz_try(ctx) doc = fz_open_document(ctx, path);
  // A failed open returns null; open then builds its message from last_error_.
  fz_catch(ctx) doc = nullptr;
  return doc;
}

int count_pages(fz_context* ctx, fz_document* doc) {
  // -1 marks failure; open treats any negative count as an unreadable document.
  int n = -1;
  fz_var(n);
  fz_try(ctx) n = fz_count_pages(ctx, doc);
  fz_catch(ctx) n = -1;
  return n;
}

// The page's bounds in points and its display list; null when the page cannot be loaded.
fz_display_list* list_page(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds) {
  fz_page* page = nullptr;
  fz_display_list* list = nullptr;
  // Both pointers start null and are registered with fz_var, so fz_always and fz_catch see the
  // right values whichever call threw.
  fz_var(page);
  fz_var(list);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    *bounds = fz_bound_page(ctx, page);
    list = fz_new_display_list_from_page(ctx, page);
  }
  // The page is dropped whether or not recording worked; only the display list leaves this
  // function.
  fz_always(ctx) fz_drop_page(ctx, page);
  fz_catch(ctx) {
    // A failure here yields null, which record reports as an unreadable page.
    fz_drop_display_list(ctx, list);
    list = nullptr;
  }
  return list;
}

}  // namespace

// ctx_ is null only when fz_new_context failed, and then no document was ever opened. The document
// is dropped before the context it was made in.
Document::~Document() {
  if (ctx_) {
    fz_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
  }
}

void Document::on_warning(void* self, const char* message) {
  // self is the Document registered in open. Duplicates are found by a linear search, so each text
  // is kept once, in first-seen order. After take_warnings a repeated text is collected again.
  auto* d = static_cast<Document*>(self);
  std::string m = message;
  if (std::find(d->warnings_.begin(), d->warnings_.end(), m) == d->warnings_.end()) d->warnings_.push_back(m);
}

// Only the latest error is kept, and each new one overwrites it.
void Document::on_error(void* self, const char* message) { static_cast<Document*>(self)->last_error_ = message; }

std::unique_ptr<Document> Document::open(const std::string& path, const std::string& password, std::string& error) {
  std::unique_ptr<Document> d(new Document);
  d->ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!d->ctx_) return error = "cannot start the PDF reader", nullptr;
  // The callbacks go in before handler registration and opening, so failures in either reach
  // last_error_.
  fz_set_warning_callback(d->ctx_, on_warning, d.get());
  fz_set_error_callback(d->ctx_, on_error, d.get());
  // One-bit coverage: what lands on a pixel is decided by its centre, as the engine decides it.
  fz_set_aa_level(d->ctx_, 0);
  fz_try(d->ctx_) fz_register_document_handlers(d->ctx_);
  fz_catch(d->ctx_) return error = "cannot start the PDF reader", nullptr;

  d->doc_ = open_file(d->ctx_, path.c_str());
  if (!d->doc_) {
    error = "cannot open the document" + (d->last_error_.empty() ? std::string() : ": " + d->last_error_);
    return nullptr;
  }
  // A password is asked for only when the document is encrypted.
  if (fz_needs_password(d->ctx_, d->doc_)) {
    if (password.empty()) return error = "the document is encrypted: give its password (--password-file)", nullptr;
    if (!fz_authenticate_password(d->ctx_, d->doc_, password.c_str()))
      return error = "the document is encrypted and the password is wrong", nullptr;
  }
  // Pages are counted after authentication, because an encrypted document's pages cannot be read
  // before it.
  d->pages_ = count_pages(d->ctx_, d->doc_);
  if (d->pages_ < 0) return error = "cannot read the document's pages: " + d->last_error_, nullptr;
  if (d->pages_ == 0) return error = "the document has no pages", nullptr;
  return d;
}

bool Document::record(int number, int dpi, PageList& page, std::string& error, const Sheet* sheet) {
  fz_rect bounds{};
  // Cleared first, so the message below names only this page's failure and not an older one.
  last_error_.clear();
  page.ctx = ctx_;
  // MuPDF counts pages from 0 and callers count from 1. page.ctx is set before the list so that
  // PageList's destructor has a context to drop it with.
  page.list = list_page(ctx_, doc_, number - 1, &bounds);
  if (!page.list) return error = "cannot read the page" + (last_error_.empty() ? "" : ": " + last_error_), false;
  const double w_pt = double(bounds.x1) - bounds.x0, h_pt = double(bounds.y1) - bounds.y0;
  // Points are 1/72 inch: an A4 page of 595 x 842 pt gives 209.9 x 297.0 mm.
  page.width_mm = w_pt * 25.4 / 72, page.height_mm = h_pt * 25.4 / 72;
  // The negated test also rejects a NaN size.
  if (!(page.width_mm > 0 && page.height_mm > 0)) return error = "the page has no area", false;
  if (!(page.width_mm <= kMaxPageMillimetres && page.height_mm <= kMaxPageMillimetres))
    return error = "the page is larger than " + std::to_string(int(kMaxPageMillimetres)) + " mm a side", false;
  // Pixels per point: at 300 dpi the zoom is 4.1667.
  const float zoom = float(dpi) / 72.0f;
  if (sheet) return place_on_sheet(bounds, zoom, *sheet, page, error);
  // Pixels as MuPDF rounds a page's bounds: a pixel belongs to the page when its centre does,
  // and a side of less than a pixel keeps one.
  const fz_matrix scale = fz_scale(zoom, zoom);
  const fz_irect box = fz_round_rect(fz_transform_rect(bounds, scale));
  // A4 at 300 dpi: 595 x 4.1667 = 2479.2 rounds to 2479 and 842 x 4.1667 = 3508.3 rounds to 3508.
  // The subtraction is done in 64 bits so it cannot overflow.
  const int64_t w = int64_t(box.x1) - box.x0, h = int64_t(box.y1) - box.y0;
  if (w < 1 || h < 1) return error = "the page has no pixels at this resolution", false;
  if (w > kMaxPagePixels || h > kMaxPagePixels) return error = "the page is too large at this resolution", false;
  page.width = int(w), page.height = int(h);
  // Scale first, then shift by the rounded box's corner, so the page's top-left pixel lands at (0,
  // 0).
  page.ctm = fz_concat(scale, fz_translate(float(-box.x0), float(-box.y0)));
  return true;
}

bool Document::place_on_sheet(const fz_rect& bounds, float zoom, const Sheet& sheet, PageList& page,
                              std::string& error) {
  // The sheet comes from the caller, so its size is checked here against the same pixel limit as a
  // page.
  if (sheet.width < 1 || sheet.height < 1 || sheet.width > kMaxPagePixels || sheet.height > kMaxPagePixels)
    return error = "the paper's size is out of range", false;
  const double w_pt = double(bounds.x1) - bounds.x0, h_pt = double(bounds.y1) - bounds.y0;
  // The page's corner to the origin, turned when its orientation is not the sheet's.
  fz_matrix m = fz_translate(-bounds.x0, -bounds.y0);
  double w = w_pt * zoom, h = h_pt * zoom;
  // A square page (w equal to h) is never turned.
  if ((w > h) != (sheet.width > sheet.height) && w != h) {
    // In MuPDF's matrices, rotate(90) maps (x, y) to (-y, x), and the shift by h_pt brings x back
    // to 0..h_pt. The shift is in points because the scale comes after it.
    m = fz_concat(m, fz_concat(fz_rotate(90), fz_translate(float(h_pt), 0)));
    std::swap(w, h);
  }
  // Capped at 1, so a page is never enlarged. A4 landscape (842 x 595 pt) at 300 dpi on a 2480 x
  // 3508 sheet is turned to 2479.2 x 3508.3, and shrink = 3508 / 3508.3 = 0.99991.
  const double shrink = std::min({1.0, sheet.width / w, sheet.height / h});
  const float scale = float(zoom * shrink);
  m = fz_concat(m, fz_scale(scale, scale));
  // Centred and rounded to whole pixels: in that example left = floor((2480 - 2478.93) / 2 + 0.5)
  // = 1 and top = 0.
  const double left = std::floor((sheet.width - w * shrink) / 2 + 0.5),
               top = std::floor((sheet.height - h * shrink) / 2 + 0.5);
  page.ctm = fz_concat(m, fz_translate(float(left), float(top)));
  page.width = sheet.width, page.height = sheet.height;
  // The reported millimetres are the sheet's, computed from its pixels back through the zoom, not
  // the page's own size.
  page.width_mm = sheet.width * 25.4 / (zoom * 72), page.height_mm = sheet.height * 25.4 / (zoom * 72);
  return true;
}

std::vector<std::string> Document::take_warnings() {
  std::vector<std::string> out;
  // Swapping hands back the warnings and leaves the list empty in one step.
  out.swap(warnings_);
  return out;
}

}  // namespace pdfrip
