// Built without CUPS: printers on CUPS queues cannot print (StartDocW fails, not supported).
#include "platform/gdi/printer.h"

namespace gdi {

std::unique_ptr<PrintTarget> make_cups_target(const std::string&) { return nullptr; }

}  // namespace gdi
