#include "print_order.h"

#include "file_guard.h"
#include "job_settings.h"
#include "wide_text.h"

#include <win/winbase.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace companion {

namespace {

// The 8-bit record's byte offset `o` in the wide record.
size_t wide_offset(size_t o) {
  if (o <= 32) return 2 * o;                                   // the device name
  if (o <= offsetof(DEVMODEA, dmFormName)) return o + 32;      // the printer members
  if (o <= offsetof(DEVMODEA, dmLogPixels)) return 2 * o - 38;  // the form name
  return o + 64;
}

}  // namespace

bool SettingsPath(LPCWSTR line, LPCWSTR own, WCHAR (&path)[MAX_PATH]) {
  if (!line) return false;
  size_t k = 0;
  while (own && own[k] && line[k] && (line[k] == own[k] || (zorbel::is_separator(line[k]) && zorbel::is_separator(own[k]))))
    ++k;
  LPCWSTR rest;
  if (own && own[0] && !own[k] && line[k] == u' ') {
    rest = line + k + 1;
  } else if (line[0] == u'"') {
    rest = line + 1;
    while (*rest && *rest != u'"') ++rest;
    if (*rest) ++rest;
    if (*rest == u' ') ++rest;
  } else {
    rest = line;
    while (*rest && *rest != u' ' && *rest != u'\t') ++rest;
    if (*rest) ++rest;
  }
  // A cut path would name another file.
  return rest[0] && zorbel::wide_copy(path, MAX_PATH, rest);
}

DEVMODEW WideDeviceMode(const BYTE* bytes, DWORD count, bool wide) {
  DEVMODEW record = {};
  if (wide) {
    std::memcpy(&record, bytes, std::min<size_t>(count, sizeof record));
    record.dmSize = WORD(std::min<size_t>({record.dmSize, count, sizeof record}));
  } else {
    DEVMODEA narrow = {};
    std::memcpy(&narrow, bytes, std::min<size_t>(count, sizeof narrow));
    for (int i = 0; i < 32; ++i) {
      record.dmDeviceName[i] = narrow.dmDeviceName[i];
      record.dmFormName[i] = narrow.dmFormName[i];
    }
    // The members between the names, and those after the form name, keep their order.
    std::memcpy(reinterpret_cast<BYTE*>(&record) + offsetof(DEVMODEW, dmSpecVersion), &narrow.dmSpecVersion,
                offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
    std::memcpy(reinterpret_cast<BYTE*>(&record) + offsetof(DEVMODEW, dmLogPixels), &narrow.dmLogPixels,
                sizeof narrow - offsetof(DEVMODEA, dmLogPixels));
    record.dmSize = WORD(std::min<size_t>(wide_offset(std::min<size_t>({narrow.dmSize, count, sizeof narrow})),
                                          sizeof record));
  }
  record.dmDriverExtra = 0;  // the driver's private part is not passed on
  return record;
}

LONG ReadPrintOrder(LPCWSTR settings, PrintOrder& order) {
  order = PrintOrder{};
  if (GetPrivateProfileIntW(TEXT("Result"), TEXT("Run"), 0, settings) != 1) return kNoJob;
  GetPrivateProfileStringW(TEXT("Print"), TEXT("PrinterName"), TEXT(""), order.printer,
                           DWORD(std::size(order.printer)), settings);
  // The bitmap's path comes escaped: a path cut to the buffer, or one that does not turn back,
  // names no bitmap of the store.
  WCHAR escaped[3 * (sizeof(PrintOrder::bitmap) / sizeof(WCHAR)) + 1];
  const DWORD length = GetPrivateProfileStringW(TEXT("Print"), TEXT("FileName"), TEXT(""), escaped,
                                                DWORD(std::size(escaped)), settings);
  if (length + 1 >= std::size(escaped) ||
      !zorbel::UnescapeSettingsValue(escaped, order.bitmap, std::size(order.bitmap)))
    order.bitmap[0] = 0;
  order.chart = GetPrivateProfileIntW(TEXT("Print"), TEXT("PrintType"), 0, settings) == 1;
  if (!order.chart && !order.bitmap[0]) return kNoJob;
  order.draw_mode = WORD(GetPrivateProfileIntW(TEXT("Print"), TEXT("DrawMode"), 0, settings));

  WCHAR device_file[MAX_PATH];
  GetPrivateProfileStringW(TEXT("Print"), TEXT("Devmode"), TEXT(""), device_file,
                           DWORD(std::size(device_file)), settings);
  const INT size = INT(GetPrivateProfileIntW(TEXT("Print"), TEXT("DevSize"), 0, settings));
  if (!device_file[0] || size <= 0) return kDone;
  // Only the public part is read; the driver's private part behind it is not used here.
  BYTE bytes[sizeof(DEVMODEW)];
  const DWORD wanted = DWORD(std::min<size_t>(size_t(size), sizeof bytes));
  zorbel::FileGuard file(zorbel::OpenPlainFile(device_file, zorbel::FileLinks::refused));
  if (!file.valid() || !zorbel::read_exact(file.get(), bytes, wanted)) return kNoDeviceMode;
  const bool wide = GetPrivateProfileIntW(TEXT("Print"), TEXT("DevType"), 0, settings) == 1 || order.chart;
  order.device_mode = WideDeviceMode(bytes, wanted, wide);
  order.has_device_mode = true;
  return kDone;
}

}  // namespace companion
