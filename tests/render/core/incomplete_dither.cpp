// A dither module that lacks DITH_Convert8to1Ex: the render module must refuse to bind it and
// must unload it again.
#include <dither.h>

DITHAPI BOOL DITH_GetBrush(const void*, BYTE, BYTE*, ULONG) { return FALSE; }
DITHAPI const BYTE* DITH_GetTable(const void*, LONG*, BYTE, BYTE) { return nullptr; }
DITHAPI BOOL DITH_Convert8to1(const void*, struct _SURFOBJ*, struct _SURFOBJ*, const POINTL*) { return FALSE; }
