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

// Returns the pending message number and clears it.
KIVAPI LONG WINAPI kivGetErrorMesID(void);

KIVAPI LONG WINAPI kivInitPrintMan(LONG type, HPRINTMAN* print_manager);
KIVAPI void WINAPI kivExitPrintMan(LONG type, HPRINTMAN print_manager);

// kivDeleteBmp kinds.
enum : WORD { KIV_ACCEPT = 1, KIV_REVERT = 2, KIV_DROP_SNAPSHOT = 3, KIV_CLEAR_STORE = 4 };
