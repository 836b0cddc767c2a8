// CreateDCW: device contexts for the display and for printers.
//
// The display context reports the display's capabilities but has no surface of its own here:
// drawing on it fails (ERROR_INVALID_HANDLE, as for a context without a bitmap) and no bitmap
// can be selected into it. A printer context draws into its open page (print_job.cpp). Both are
// deleted with DeleteDC, which aborts a printer's open document.
#include "platform/gdi/objects.h"
#include "platform/gdi/printer.h"

#include "platform/text/unicode.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace gdi {
namespace {

bool same_ascii(LPCWSTR text, std::u16string_view name) {
  std::u16string_view t(text);
  return t.size() == name.size() && std::equal(t.begin(), t.end(), name.begin(), [](char16_t a, char16_t b) {
           auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
           return lower(a) == lower(b);
         });
}

// A memory context turned into a device's own: its stock bitmap let go, the kind, capabilities
// and printer set.
HDC device_context(DcKind kind, const Caps* caps, std::shared_ptr<PrintSession> printer) {
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc) return nullptr;
  std::lock_guard lock(table_mutex());
  Object* o = find(hdc, Kind::Dc);
  if (Object* stock = find(o->dc.state.bitmap, Kind::Bitmap)) --stock->uses;
  o->dc.state.bitmap = nullptr;
  o->dc.kind = kind;
  if (caps) o->dc.caps = *caps;
  o->dc.printer = std::move(printer);
  return hdc;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;
  bool display = pwszDriver ? same_ascii(pwszDriver, u"DISPLAY") : pwszDevice && same_ascii(pwszDevice, u"DISPLAY");
  if (display) return device_context(DcKind::Display, nullptr, nullptr);
  if ((pwszDriver && !same_ascii(pwszDriver, u"WINSPOOL")) || !pwszDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<PrinterInfo> printer = find_printer(platform::text::utf16_to_utf8(pwszDevice));
  if (!printer) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  PageSetup setup = page_setup(*printer, pdm);
  Caps caps{setup.width, setup.height, setup.dpi.x, setup.dpi.y};
  std::shared_ptr<PrintSession> session;
  try {
    session = std::make_shared<PrintSession>(std::move(*printer), setup);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return device_context(DcKind::Printer, &caps, std::move(session));
}
