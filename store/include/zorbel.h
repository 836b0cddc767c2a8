// The exports of ZORBEL, the printer driver's user-side library. Every function answers with a
// signed 32-bit code (0 success, negative failure) unless its comment says otherwise; after a
// negative code, kivGetErrorMesID tells the message number.
#pragma once

#include <win/wingdi.h>

#define KIVAPI EXTERN_C DECLSPEC_EXPORT

typedef void* HKIVMAN;    // the manager handle
typedef void* HPRINTMAN;  // the print-manager handle

KIVAPI LONG WINAPI kivInitKivMan(LPCWSTR first_folder, LPCWSTR second_folder, LPCWSTR owner_code,
                                 HKIVMAN* manager);
KIVAPI void WINAPI kivExitKivMan(HKIVMAN manager);

KIVAPI LONG WINAPI kivSetBmpFile(HKIVMAN manager, LPCWSTR path, WORD* id);
KIVAPI LONG WINAPI kivSetBmpID(HKIVMAN manager, DWORD id);
KIVAPI LONG WINAPI kivGetBmpInfo(HKIVMAN manager, LPWSTR name, WORD name_length, BYTE* header);
KIVAPI LONG WINAPI kivDeleteBmp(HKIVMAN manager, DWORD kind);
KIVAPI LONG WINAPI kivStoreBmp(HKIVMAN manager);
KIVAPI LONG WINAPI kivRestoreBmp(HKIVMAN manager, WORD* id);

// The preview: a canvas of the size, colour (non-zero) or grey (0); the rendered image's
// 24-bit bottom-up rows and their header; the preview's end.
KIVAPI LONG WINAPI kivInitPreview(HKIVMAN manager, LONG width, LONG height, WORD colour);
KIVAPI LONG WINAPI kivGetPreviewData(HKIVMAN manager, BITMAPINFOHEADER* header, BYTE* pixels, DWORD* count);
KIVAPI LONG WINAPI kivExitPreview(HKIVMAN manager);

// The test page on the named printer: a bitmap file (or, with none, the built-in photograph)
// centred under a title; size mode 1 prints it at its physical size. The fourth argument has
// no effect.
KIVAPI LONG WINAPI kivPrintBmpEx(LPCWSTR path, LPCWSTR device, const DEVMODEW* device_mode, WORD unused,
                                 WORD size_mode);

// The current bitmap handed to the companion program, printed on the named printer with the
// device-mode record (kivPrintBmp: its 8-bit form, kivPrintBmpW: its wide form) and the draw
// mode; waits at most `time_out` seconds (0: no limit). Answers 0, a negative code, or the
// companion's own negative code.
KIVAPI LONG WINAPI kivPrintBmp(HKIVMAN manager, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                               WORD draw_mode, WORD time_out);
KIVAPI LONG WINAPI kivPrintBmpW(HKIVMAN manager, LPCWSTR printer, const BYTE* device_mode, DWORD count,
                                WORD draw_mode, WORD time_out);

// The exchange file: the current bitmap, its file name and `data_size` bytes of the caller's
// data in one file (export); the bitmap added to the store under a new ID and selected, the
// data copied into the caller's buffer of exactly that size (import). Files carry the manager's
// owner code and are refused by a manager with another one.
KIVAPI LONG WINAPI kivImportKivFile(HKIVMAN manager, LPCWSTR path, WORD* id, DWORD data_size, BYTE* data);
KIVAPI LONG WINAPI kivExportKivFile(HKIVMAN manager, LPCWSTR path, DWORD data_size, const BYTE* data);

// Returns the pending message number and clears it.
KIVAPI LONG WINAPI kivGetErrorMesID(void);

KIVAPI LONG WINAPI kivInitPrintMan(LONG type, HPRINTMAN* print_manager);
KIVAPI void WINAPI kivExitPrintMan(LONG type, HPRINTMAN print_manager);

// The colour-patch chart handed to the companion program (type 1 and a print manager only);
// 0 success, 1 failure.
KIVAPI LONG WINAPI kivPrintData(LONG type, HPRINTMAN print_manager, LPCWSTR printer,
                                const BYTE* device_mode, DWORD count, WORD draw_mode);

// The colour of chart patch `index` (0x00BBGGRR): red 255, green 8 x (index mod 13), blue
// 8 x (index div 13), each cut to 8 bits.
KIVAPI COLORREF WINAPI kivGetRGBData(LONG index);
// The chart of 169 patches on the named printer; 0 success, 1 failure. `value` has no effect
// on the chart.
KIVAPI LONG WINAPI kivPrintRedColorPatchEx(LPCWSTR device, const DEVMODEW* device_mode, WORD value);

// kivDeleteBmp kinds.
enum : WORD { KIV_ACCEPT = 1, KIV_REVERT = 2, KIV_DROP_SNAPSHOT = 3, KIV_CLEAR_STORE = 4 };
