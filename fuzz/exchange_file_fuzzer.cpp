// Exchange files from outside bytes, imported into a manager of owner code "AB": a refused
// import leaves no ID folder behind, and an accepted one is let go again by the next selection.
#include "fuzz_root.h"

#include "platform/text/unicode.h"

#include <zorbel.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Session {
  HKIVMAN manager = nullptr;
  std::string file, store;
  std::u16string wide_file;
  Session() {
    const std::string& root = fuzz::platform_root();
    file = root + "/input.kiv";
    wide_file = platform::text::utf8_to_utf16(file);
    store = root + "/ProgramData/F/Z/PrinterDriver/Bmp";
    if (kivInitKivMan(u"F", u"Z", u"AB", &manager) != 0) std::abort();
    kivSetBmpID(manager, 0);  // committed ID 0: every later choice is let go when replaced
  }
  ~Session() { kivExitKivMan(manager); }
  bool store_empty() const {
    std::error_code ec;
    return std::filesystem::is_empty(store, ec) || !std::filesystem::exists(store, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  std::ofstream(session.file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  // The caller's buffer takes the announced data when it is small, else a size that differs.
  DWORD data_size = 16;
  if (size >= 32) std::memcpy(&data_size, data + 28, 4);
  if (data_size > 4096) data_size = 16;
  std::vector<BYTE> buffer(data_size + 1, 0xEE);
  WORD id = 0;
  const LONG result = kivImportKivFile(session.manager, session.wide_file.c_str(), &id, data_size, buffer.data());
  kivGetErrorMesID();
  if (buffer[data_size] != 0xEE) __builtin_trap();  // written past the caller's size
  if (result != 0 && !session.store_empty()) __builtin_trap();
  if (result == 0 && id != 0) {
    kivSetBmpID(session.manager, 0);
    if (!session.store_empty()) __builtin_trap();
  }
  return 0;
}
