// Exports of our own beside the library's interface, for our zorbel command: they carry no
// ordinal in zorbel.def and no caller of the interface binds to them. They show the store behind
// a manager handle, so that a program lists it through the library instead of reading the
// manager's members across the library's boundary.
#pragma once

#include "zorbel.h"

// Called once per "ID" folder of the store, in the order the folder enumeration gives them: the
// number after "ID" (as far as it is digits), the first file found in the folder ("" for none),
// and whether the number is the current ID. `context` is the caller's.
typedef void(CALLBACK* ZORBELLISTPROC)(LONG id, LPCWSTR file_name, BOOL current, LPVOID context);

// Lists the store of the manager. A store folder that does not exist lists nothing. FALSE only
// for a null manager or callback.
KIVAPI BOOL WINAPI zorbelListStore(HKIVMAN manager, ZORBELLISTPROC visit, LPVOID context);

// Whether a selection was made on the manager yet (an addition, an import or kivSetBmpID), and
// the current ID (0: none). FALSE only for a null argument.
KIVAPI BOOL WINAPI zorbelGetSelection(HKIVMAN manager, BOOL* made, WORD* current_id);

// The full path of the current bitmap's file ("" when the current ID is 0), for a driver that
// stamps it (a print filter, say). The codes and the pending message of kivGetBmpInfo; a path
// longer than `length` characters (with its terminator) gives kivGetBmpInfo's missing-file code
// and leaves "" in the buffer, since a cut path would name another file.
KIVAPI LONG WINAPI zorbelGetBmpPath(HKIVMAN manager, LPWSTR path, DWORD length);
