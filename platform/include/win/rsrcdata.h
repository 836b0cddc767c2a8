// How a module carries its resources on the stand-in.
//
// Where the platform keeps resources in a section of the module file, a module of the stand-in
// exports one table under the C name `WinResourceTable`. The stand-in's resource compiler
// (tools/rc, used through the CMake function `win_add_resources`) writes it from a
// resource script. FindResourceW and the calls after it look the table up in the module they are
// given and hand out pointers into it. Resource data keeps the platform's own binary formats:
// bitmaps without their file header, strings in blocks of sixteen counted UTF-16 strings,
// version information as a VS_VERSIONINFO tree.
#pragma once

#include <win/windef.h>

typedef struct _WIN_RESOURCE_ENTRY {
  ULONG_PTR type;  // a number below 0x10000, or a pointer to a UTF-16 name
  ULONG_PTR name;  // likewise
  WORD language;
  const BYTE* data;
  DWORD size;
} WIN_RESOURCE_ENTRY;

typedef struct _WIN_RESOURCE_TABLE {
  DWORD count;
  const WIN_RESOURCE_ENTRY* entries;
} WIN_RESOURCE_TABLE;

#define WIN_RESOURCE_TABLE_SYMBOL "WinResourceTable"
