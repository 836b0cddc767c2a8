// Result codes and message numbers of the library's exports.
#pragma once

#include <win/windef.h>

namespace zorbel {

// Zero is success and every failure is negative. Codes are grouped by thousands: -11xxx for
// opening, -12xxx for reading, and -30xxx mostly for drawing and previews.
enum ResultCode : LONG {
  kOk = 0,
  // The import also returns this when the embedded name is empty, ".", or "..".
  kEmptySourcePath = -32,
  kOpenBmpForDrawing = -11003,
  kOpenBmpHeader = -11004,
  kReadBmpFileHeader = -12001,
  kReadBmpInfoHeader = -12002,
  kReadColourTable = -12003,
  kSeekPixelData = -12004,
  kReadPixelData = -12005,
  kReadFileHeader = -12006,
  kReadHeaderBlock = -12007,
  kCopyIntoStore = -19001,
  kNoPixelMemory = -21001,
  kNoManagerMemory = -21002,
  kNoPreviewMemory = -21003,
  kPixelMemoryNotLocked = -22001,
  // A null handle gets its own code for each export. zorbelGetBmpPath reuses kNullGetBmpInfo.
  kNullSetBmpFile = -23001,
  kNullSetBmpID = -23002,
  kNullGetBmpInfo = -23003,
  kNullDeleteBmp = -23004,
  kNullStoreBmp = -23005,
  kNullRestoreBmp = -23006,
  kNullInitPreview = -23007,
  kNullGetPreviewData = -23009,
  kNullExitPreview = -23010,
  kNoPrinterContext = -29001,
  kNoPreviewBufferOrCount = -29002,
  kPreviewCountTooSmall = -29003,
  kEndPage = -30001,
  kStartPage = -30002,
  kEndDoc = -30003,
  kStartDoc = -30004,
  kNotABitmap = -30005,
  kInvalidInfoHeader = -30006,
  kBitmapTooLarge = -30007,
  kResourceNotFound = -30008,
  kResourceNotLoaded = -30009,
  kResourceNotLocked = -30010,
  kNoDrawTarget = -30011,
  kTransferFailed = -30012,
  kNoCanvasContext = -30015,
  kNoBitmapSection = -30016,
  kNoCopyContext = -30017,
  kPreviewNotStarted = -30018,
  kTileCopyFailed = -30019,
  kPreviewCopyFailed = -30020,
  kNoTileContext = -30023,
  kTileTransferFailed = -30024,
  kNoPathBuffer = -30025,
  kNoFileForID = -30026,
  kNoSelection = -30027,
  kNotABitmapForInfo = -30028,
  kNoPreviewRendered = -30034,
};

// Message numbers are separate from result codes and are kept by set_pending_message. kMesNone is
// also what take_pending_message leaves after it reads one.
enum MessageID : LONG {
  kMesNone = 0,
  kMesMemory = 1,
  kMesBitmapFile = 11,
  kMesStoreFull = 12,
  kMesBitmapTooLarge = 13,
};

// The process-wide pending message number.
void set_pending_message(LONG message);

}  // namespace zorbel
