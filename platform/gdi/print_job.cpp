// The print job of a printer context: StartDocW, StartPage, EndPage, EndDoc, AbortDoc.
//
// Each page is a white 24-bit bitmap of the page's size, the context's drawing surface from
// StartPage to EndPage; EndPage hands it to the printer's target and deletes it, so only one
// page is ever held. A page the target cannot take fails EndPage and drops the document: later
// pages are refused, EndDoc fails and AbortDoc closes it. Calls out of order (a page outside a
// document, a second document, EndDoc with a page open, ...) fail with ERROR_INVALID_FUNCTION and
// change nothing.
#include "platform/gdi/objects.h"
#include "platform/gdi/printer.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <atomic>
#include <cstring>

namespace gdi {
namespace {

std::atomic<int> next_job{1};

int out_of_order() {
  SetLastError(ERROR_INVALID_FUNCTION);
  return SP_ERROR;
}

}  // namespace

PrintSession::~PrintSession() {
  HGDIOBJ none = nullptr;
  drop_page(none);
  if (target_) target_->abort();
}

void PrintSession::drop_page(HGDIOBJ& surface) {
  if (!page_) return;
  if (surface == page_) surface = nullptr;
  remove(page_);  // saved states that still name it find nothing
  page_ = nullptr;
}

int PrintSession::start_doc(const DOCINFOW& info) {
  if (target_ || failed_) return out_of_order();
  std::u16string_view name = info.lpszDocName ? std::u16string_view(info.lpszDocName) : std::u16string_view();
  std::unique_ptr<PrintTarget> target = printer_.cups_queue.empty() ? make_spool_target()
                                                                    : make_cups_target(printer_.cups_queue);
  if (!target) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return SP_ERROR;
  }
  if (!target->begin(name)) return SP_ERROR;
  target_ = std::move(target);
  int job = next_job.fetch_add(1);
  return job > 0 ? job : 1;
}

int PrintSession::start_page(HDC dc, HGDIOBJ& surface) {
  if (!target_ || failed_ || page_) return out_of_order();
  auto o = make_bitmap(setup_.width, setup_.height, 24, true, {});
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return SP_ERROR;
  }
  const SURFOBJ* so = o->bitmap.so;
  std::memset(o->bitmap.bits.get(), 0xFF, size_t(so->lDelta) * size_t(setup_.height));
  o->uses = 1;
  o->bitmap.owner = dc;
  HGDIOBJ page = add(std::move(o));
  if (!page) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return SP_ERROR;
  }
  page_ = page;
  surface = page;
  return 1;
}

int PrintSession::end_page(HGDIOBJ& surface) {
  if (!page_) return out_of_order();
  const Bitmap& b = find(page_, Kind::Bitmap)->bitmap;
  PageImage image{static_cast<const uint8_t*>(b.so->pvScan0), b.so->lDelta, setup_.width, setup_.height, setup_.dpi};
  bool taken = target_->page(image);
  DWORD error = taken ? 0 : GetLastError();
  drop_page(surface);
  if (!taken) {
    target_.reset();  // the target dropped what it had
    failed_ = true;
    SetLastError(error);
    return SP_ERROR;
  }
  return 1;
}

int PrintSession::end_doc() {
  if (page_ || (!target_ && !failed_)) return out_of_order();
  if (failed_) {
    failed_ = false;
    SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  bool ok = target_->end();
  target_.reset();
  return ok ? 1 : SP_ERROR;
}

int PrintSession::abort_doc(HGDIOBJ& surface) {
  if (!target_ && !failed_) return out_of_order();
  drop_page(surface);
  if (target_) target_->abort();
  target_.reset();
  failed_ = false;
  return 1;
}

namespace {

// The job of a printer context; null (with the last error set) for any other handle.
PrintSession* session_of(HDC hdc, Object*& dc) {
  dc = find(hdc, Kind::Dc);
  if (!dc || dc->dc.kind != DcKind::Printer || !dc->dc.printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc->dc.printer.get();
}

}  // namespace

}  // namespace gdi

using namespace gdi;

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  std::lock_guard lock(table_mutex());
  Object* dc;
  PrintSession* job = session_of(hdc, dc);
  if (job && fault_injected("StartDocW")) return SP_ERROR;
  if (!job) return SP_ERROR;
  if (!lpdi || lpdi->cbSize < int(sizeof(DOCINFOW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (lpdi->lpszOutput) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return SP_ERROR;
  }
  return job->start_doc(*lpdi);
}

int WINAPI StartPage(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* dc;
  PrintSession* job = session_of(hdc, dc);
  if (job && fault_injected("StartPage")) return SP_ERROR;
  return job ? job->start_page(hdc, dc->dc.state.bitmap) : SP_ERROR;
}

int WINAPI EndPage(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* dc;
  PrintSession* job = session_of(hdc, dc);
  if (job && fault_injected("EndPage")) return SP_ERROR;
  return job ? job->end_page(dc->dc.state.bitmap) : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* dc;
  PrintSession* job = session_of(hdc, dc);
  if (job && fault_injected("EndDoc")) return SP_ERROR;
  return job ? job->end_doc() : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* dc;
  PrintSession* job = session_of(hdc, dc);
  return job ? job->abort_doc(dc->dc.state.bitmap) : SP_ERROR;
}
