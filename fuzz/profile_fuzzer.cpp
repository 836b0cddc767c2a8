// Profile (INI) files from outside bytes: keys are read as the companion reads its job (the
// bitmap's escaped path turned back), the device-mode bytes are widened from both forms, a value
// escaped as the library escapes it holds no line break and turns back into itself, and a key
// written into the file reads back as written.
#include "fuzz_root.h"

#include "job_settings.h"
#include "platform/text/unicode.h"
#include "print_order.h"
#include "wide_text.h"

#include <win/winbase.h>

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzz::platform_root() + "/input.ini";
  static const std::u16string wide_file = platform::text::utf8_to_utf16(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  LPCWSTR path = wide_file.c_str();

  WCHAR value[MAX_PATH];
  for (LPCWSTR key : {u"PrinterName", u"FileName", u"Devmode"})
    GetPrivateProfileStringW(u"Print", key, u"", value, MAX_PATH, path);
  for (LPCWSTR key : {u"DevSize", u"DevType", u"DrawMode", u"PrintType"}) GetPrivateProfileIntW(u"Print", key, 0, path);
  companion::PrintOrder order;
  companion::ReadPrintOrder(path, order);
  GetPrivateProfileStringW(u"Print", u"FileName", u"", value, MAX_PATH, path);
  WCHAR escaped[3 * MAX_PATH + 1], back[MAX_PATH];
  if (zorbel::EscapeSettingsValue(value, escaped, 3 * MAX_PATH + 1)) {
    for (const WCHAR* c = escaped; *c; ++c)
      if (*c == u'\r' || *c == u'\n') __builtin_trap();
    if (!zorbel::UnescapeSettingsValue(escaped, back, MAX_PATH) || !zorbel::wide_equal(back, value)) __builtin_trap();
  }
  WCHAR list[64];
  GetPrivateProfileStringW(nullptr, nullptr, u"", list, 64, path);
  GetPrivateProfileStringW(u"Print", nullptr, u"", list, 64, path);

  const DEVMODEW narrow = companion::WideDeviceMode(data, DWORD(size), false);
  const DEVMODEW wide = companion::WideDeviceMode(data, DWORD(size), true);
  if (narrow.dmSize > sizeof(DEVMODEW) || wide.dmSize > sizeof(DEVMODEW) || wide.dmSize > size) __builtin_trap();

  if (WritePrivateProfileStringW(u"Result", u"ErrorCode", u"-5", path) &&
      INT(GetPrivateProfileIntW(u"Result", u"ErrorCode", 0, path)) != -5)
    __builtin_trap();
  return 0;
}
