// Export and import of the exchange file. An export is written under a new name beside its
// target and renamed over it only when complete, so a failed export leaves no file and what was
// there before stays; a failed import leaves no trace in the store and the selection as it was.
#include "exchange_file.h"

#include "error_codes.h"
#include "file_guard.h"
#include "manager.h"
#include "random_name.h"
#include "wide_text.h"
#include "zorbel.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <cstdint>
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

// True when `target` names the same file as the open handle, by any name or link: the same
// volume and index. A target that cannot be opened is not that file, which this caller could.
bool is_same_file(HANDLE file, LPCWSTR target) {
  FileGuard other(CreateFileW(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION a, b;
  return other.valid() && GetFileInformationByHandle(file, &a) && GetFileInformationByHandle(other.get(), &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Copies the stored bitmap into the exchange file in chunks, counting its length. An
// exchange file cannot describe a block that ends past 4 GiB: that is a short write.
LONG copy_bitmap_out(HANDLE out, HANDLE in, DWORD offset, DWORD& length) {
  BYTE chunk[kChunk];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(in, chunk, kChunk, &read, nullptr)) return failed(kMesBitmapFile, kReadStoredBmp);
    if (uint64_t(offset) + length + read > 0xFFFFFFFFull) return failed(kMesExportWrite, kWriteExchangeBitmap);
    if (read && !write_all(out, chunk, read)) return failed(kMesExportWrite, kWriteExchangeBitmap);
    length += read;
    if (read < kChunk) return kOk;
  }
}

// Writes the exchange file: the current bitmap's name (from its stored path, empty for none),
// the caller's data and the bitmap's bytes from the open stored file, then the header.
LONG export_into(HANDLE file, const WCHAR* owner_code, LPCWSTR stored, HANDLE bitmap, DWORD data_size,
                 const BYTE* data) {
  ExchangeHeader header = {};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.header_size = kHeaderSize;
  std::memcpy(header.owner_code, owner_code, sizeof header.owner_code);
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
    if (LONG result = copy_bitmap_out(file, bitmap, offset, header.bitmap_length)) return result;
  }
  if (!seek(file, 0)) return failed(kMesExportWrite, kSeekExport);
  if (!write_all(file, &header, kHeaderSize)) return failed(kMesExportWrite, kWriteExchangeHeader);
  return kOk;
}

// Creates a new file for writing beside `target` (in its folder), under a name nobody can
// guess: "KIV", 16 hexadecimal digits and ".TMP". It is created new, so nothing found under that
// name, a link least of all, is ever written through.
HANDLE create_beside(LPCWSTR target, WCHAR (&name)[MAX_PATH]) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name[0] = 0;
    const long cut = last_separator(target);
    if (cut >= MAX_PATH - 1) return INVALID_HANDLE_VALUE;
    for (long i = 0; i <= cut; ++i) name[i] = target[i];
    name[cut + 1] = 0;
    if (!wide_append(name, MAX_PATH, TEXT("KIV")) || !append_random_digits(name, MAX_PATH) ||
        !wide_append(name, MAX_PATH, TEXT(".TMP")))
      break;
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  name[0] = 0;
  return INVALID_HANDLE_VALUE;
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

// The current bitmap is found and opened first: its file must not be the target, which the
// finished export replaces, and nothing may be created beside it before that is known.
KIVAPI LONG WINAPI kivExportKivFile(HKIVMAN handle, LPCWSTR path, DWORD data_size, const BYTE* data) {
  if (!handle) return kNullExportKivFile;
  CKivMan& manager = *static_cast<CKivMan*>(handle);
  WCHAR stored[CFileMan::kPathChars];
  if (LONG result = manager.store().GetBmpPath(stored)) return failed(kMesBitmapFile, result);
  FileGuard bitmap(stored[0] ? OpenPlainFile(stored, FileLinks::refused) : INVALID_HANDLE_VALUE);
  if (stored[0] && !bitmap.valid()) return failed(kMesBitmapFile, kOpenStoredBmp);
  if (!path || !path[0] || (bitmap.valid() && is_same_file(bitmap.get(), path)))
    return failed(kMesExportWrite, kCreateExchangeFile);
  WCHAR written[MAX_PATH];
  LONG result;
  {
    FileGuard file(create_beside(path, written));
    if (!file.valid()) return failed(kMesExportWrite, kCreateExchangeFile);
    result = export_into(file.get(), manager.owner_code(), stored, bitmap.get(), data_size, data);
  }
  if (result >= 0 && !MoveFileExW(written, path, MOVEFILE_REPLACE_EXISTING))
    result = failed(kMesExportWrite, kCreateExchangeFile);
  if (result < 0) DeleteFileW(written);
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
