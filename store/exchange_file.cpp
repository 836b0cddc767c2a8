// Export and import of the exchange file. A failed export leaves no file; a failed import
// leaves no trace in the store and the selection as it was.
#include "exchange_file.h"

#include "error_codes.h"
#include "file_guard.h"
#include "kiv_man.h"
#include "wide_text.h"
#include "zorbel.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <cstring>

using namespace zorbel;

namespace {

constexpr DWORD kHeaderSize = sizeof(ExchangeHeader);
constexpr DWORD kChunk = 2048;
constexpr size_t kNameChars = 260;  // with the terminator
constexpr WCHAR kMagic[5] = {u'K', u'I', u'V', u'F', 0};

bool write_all(HANDLE file, const void* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// Moves to an absolute offset; offsets past 2 GiB go with a zero high half, so they are never
// taken as negative distances.
bool seek(HANDLE file, DWORD offset) {
  LONG high = 0;
  const DWORD low = SetFilePointer(file, LONG(offset), &high, FILE_BEGIN);
  return low == offset && high == 0 && (low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR);
}

// A failure of export: its message and code.
LONG failed(LONG message, LONG code) {
  set_pending_message(message);
  return code;
}

// Copies the stored bitmap into the exchange file in chunks, counting its length. An
// exchange file cannot describe a block that ends past 4 GiB: that is a short write.
LONG copy_bitmap_out(HANDLE out, LPCWSTR stored, DWORD offset, DWORD& length) {
  FileGuard in(OpenPlainFile(stored, FileLinks::refused));
  if (!in.valid()) return failed(kMesBitmapFile, kOpenStoredBmp);
  BYTE chunk[kChunk];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(in.get(), chunk, kChunk, &read, nullptr)) return failed(kMesBitmapFile, kReadStoredBmp);
    if (uint64_t(offset) + length + read > 0xFFFFFFFFull) return failed(kMesExportWrite, kWriteExchangeBitmap);
    if (read && !write_all(out, chunk, read)) return failed(kMesExportWrite, kWriteExchangeBitmap);
    length += read;
    if (read < kChunk) return kOk;
  }
}

LONG export_into(HANDLE file, CKivMan& manager, DWORD data_size, const BYTE* data) {
  ExchangeHeader header = {};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.header_size = kHeaderSize;
  std::memcpy(header.owner_code, manager.owner_code(), sizeof header.owner_code);

  WCHAR stored[CFileMan::kPathChars];
  if (LONG result = manager.store().GetBmpPath(stored)) return failed(kMesBitmapFile, result);
  WCHAR name[kNameChars];
  wide_copy(name, kNameChars, stored + last_separator(stored) + 1);

  if (!seek(file, kHeaderSize)) return failed(kMesExportWrite, kSeekExport);
  DWORD offset = kHeaderSize;
  if (stored[0]) {
    header.name_offset = kHeaderSize;
    header.name_length = DWORD(wide_length(name) + 1) * sizeof(WCHAR);
    if (!write_all(file, name, header.name_length)) return failed(kMesExportWrite, kWriteExchangeName);
    offset += header.name_length;
  }
  if (data && data_size) {
    if (uint64_t(offset) + data_size > 0xFFFFFFFFull) return failed(kMesExportWrite, kWriteExchangeData);
    header.data_offset = offset;
    header.data_length = data_size;
    if (!write_all(file, data, data_size)) return failed(kMesExportWrite, kWriteExchangeData);
    offset += data_size;
  }
  if (stored[0]) {
    header.bitmap_offset = offset;
    if (LONG result = copy_bitmap_out(file, stored, offset, header.bitmap_length)) return result;
  }
  if (!seek(file, 0)) return failed(kMesExportWrite, kSeekExport);
  if (!write_all(file, &header, kHeaderSize)) return failed(kMesExportWrite, kWriteExchangeHeader);
  return kOk;
}

// A block lies inside the file: its offset is not past the end (else the position code) and
// its bytes end by the end (else the read code).
LONG block_inside(DWORD offset, DWORD length, uint64_t file_size, LONG seek_code, LONG read_code) {
  if (offset > file_size) return seek_code;
  if (uint64_t(offset) + length > file_size) return read_code;
  return kOk;
}

// The embedded name as a bare file name: its part after the last separator, which must not be
// empty, "." or "..". Anything else would name the ID folder itself or a folder above it.
bool bare_name(const WCHAR* name, const WCHAR*& bare) {
  bare = name + last_separator(name) + 1;
  return bare[0] && !wide_equal(bare, TEXT(".")) && !wide_equal(bare, TEXT(".."));
}

struct Import {
  HANDLE file;
  uint64_t size;
  ExchangeHeader header;
  WCHAR name[kNameChars + 1];
};

// Reads the header and the name block; the store is not touched.
LONG read_header_and_name(Import& in, const WCHAR* owner_code) {
  if (!read_exact(in.file, &in.header, kHeaderSize)) return kReadExchangeHeader;
  if (std::memcmp(in.header.magic, kMagic, sizeof kMagic) != 0) return kNotAnExchangeFile;
  if (std::memcmp(in.header.owner_code, owner_code, sizeof in.header.owner_code) != 0) return kOtherOwnerCode;
  std::memset(in.name, 0, sizeof in.name);
  if (in.header.name_length == 0) return kOk;
  const DWORD bytes = in.header.name_length < 2 * kNameChars ? in.header.name_length : 2 * kNameChars;
  if (LONG r = block_inside(in.header.name_offset, bytes, in.size, kSeekExchangeName, kReadExchangeName)) return r;
  if (!seek(in.file, in.header.name_offset)) return kSeekExchangeName;
  if (!read_exact(in.file, in.name, bytes)) return kReadExchangeName;
  return kOk;
}

// Copies the embedded bitmap into a new ID folder. `id` is the reserved ID, also on failure.
LONG copy_bitmap_in(Import& in, CFileMan& store, WORD& id, size_t& made, LONG& message) {
  const ExchangeHeader& h = in.header;
  message = kMesImportRead;
  if (LONG r = block_inside(h.bitmap_offset, h.bitmap_length, in.size, kSeekExchangeBitmap, kReadExchangeBitmap))
    return r;
  if (!seek(in.file, h.bitmap_offset)) return kSeekExchangeBitmap;
  message = kMesStoreFull;
  const WCHAR* bare = nullptr;
  if (!bare_name(in.name, bare)) return kEmptySourcePath;
  WCHAR destination[CFileMan::kPathChars];
  if (LONG r = store.NewBmpPath(bare, &id, destination, &made)) return r;
  // The new folder is shared with every user: a file already in it was planted there, and
  // creating the file new never writes through it.
  FileGuard out(CreateFileW(destination, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) return kCreateImportedFile;
  BYTE chunk[kChunk];
  for (DWORD left = h.bitmap_length; left;) {
    const DWORD n = left < kChunk ? left : kChunk;
    if (!read_exact(in.file, chunk, n)) {
      message = kMesImportRead;
      return kReadExchangeBitmap;
    }
    if (!write_all(out.get(), chunk, n)) return kWriteImportedFile;
    left -= n;
  }
  return kOk;
}

LONG read_data(Import& in, DWORD data_size, BYTE* data) {
  const ExchangeHeader& h = in.header;
  if (h.data_length == 0) {
    std::memset(data, 0, data_size);
    return kOk;
  }
  if (data_size != h.data_length) return kDataSizeDiffers;
  if (LONG r = block_inside(h.data_offset, h.data_length, in.size, kSeekExchangeData, kReadExchangeData)) return r;
  if (!seek(in.file, h.data_offset)) return kSeekExchangeData;
  if (!read_exact(in.file, data, data_size)) return kReadExchangeData;
  return kOk;
}

}  // namespace

KIVAPI LONG WINAPI kivExportKivFile(HKIVMAN handle, LPCWSTR path, DWORD data_size, const BYTE* data) {
  if (!handle) return kNullExportKivFile;
  LONG result;
  {
    FileGuard file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failed(kMesExportWrite, kCreateExchangeFile);
    result = export_into(file.get(), *static_cast<CKivMan*>(handle), data_size, data);
  }
  if (result < 0) DeleteFileW(path);
  return result;
}

KIVAPI LONG WINAPI kivImportKivFile(HKIVMAN handle, LPCWSTR path, WORD* id, DWORD data_size, BYTE* data) {
  if (!handle) return kNullImportKivFile;
  CFileMan& store = static_cast<CKivMan*>(handle)->store();
  FileGuard file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return failed(kMesImportOpen, kOpenExchangeFile);
  Import in;
  in.file = file.get();
  DWORD high = 0;
  const DWORD low = GetFileSize(in.file, &high);
  in.size = uint64_t(high) << 32 | low;

  LONG result = read_header_and_name(in, static_cast<CKivMan*>(handle)->owner_code());
  LONG message = result == kOtherOwnerCode ? kMesImportOwner : kMesImportRead;
  WORD new_id = 0;
  size_t made = 0;
  if (result == kOk && id && in.header.bitmap_length != 0)
    result = copy_bitmap_in(in, store, new_id, made, message);
  if (result == kOk && data) {
    result = read_data(in, data_size, data);
    message = result == kDataSizeDiffers ? kMesNone : kMesImportRead;
  }
  if (result == kOk && id) {
    store.SelectBmpID(new_id);
    *id = new_id;
  }
  if (result != kOk) {
    if (new_id) store.AbandonNewBmp(new_id, made);
    if (message != kMesNone) set_pending_message(message);
  }
  return result;
}
