// Must not compile where only the store's shared drawing and printing, or only the library's
// exports, may be seen: the bitmap store is the library's own. It is looked for both as the
// library's rooms name it and by its path from the source root.
#if __has_include("store/bitmaps/bitmap_store.h")
#include "store/bitmaps/bitmap_store.h"
#else
#include "bitmap_store.h"
#endif

int layering_probe = sizeof(CFileMan);
