// Result codes and message numbers of the library's exports.
#pragma once

#include <win/windef.h>

namespace zorbel {

enum ResultCode : LONG {
  kOk = 0,
  kEmptySourcePath = -32,
  kOpenBmpHeader = -11004,
  kReadFileHeader = -12006,
  kReadHeaderBlock = -12007,
  kCopyIntoStore = -19001,
  kNoManagerMemory = -21002,
  kNullSetBmpFile = -23001,
  kNullSetBmpID = -23002,
  kNullGetBmpInfo = -23003,
  kNullDeleteBmp = -23004,
  kNullStoreBmp = -23005,
  kNullRestoreBmp = -23006,
  kNoPathBuffer = -30025,
  kNoFileForID = -30026,
  kNoSelection = -30027,
  kNotABitmapForInfo = -30028,
};

enum MessageID : LONG {
  kMesNone = 0,
  kMesMemory = 1,
  kMesBitmapFile = 11,
  kMesStoreFull = 12,
};

// The process-wide pending message number.
void set_pending_message(LONG message);

}  // namespace zorbel
