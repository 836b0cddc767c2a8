// The resource script that the compiler reads: a small, plain subset of the platform's
// resource-script language.
//
//   // comments, and lines starting with "#" (#pragma code_page(65001), #include), are skipped
//   LANGUAGE 0x09, 0x01                 language of what follows (numbers, or LANG_ENGLISH,
//                                       SUBLANG_ENGLISH_US, LANG_NEUTRAL, SUBLANG_NEUTRAL)
//   101 BITMAP "picture.bmp"            a bitmap file, kept without its 14-byte file header
//   7 RCDATA "blob.bin"                 any file, kept as it is; a number or RT_MANIFEST may
//   2 24 "module.manifest"              stand for the type
//   STRINGTABLE BEGIN 201 "text" END    strings, UTF-8 in the script; "" or \" is a quotation mark
//   1 VERSIONINFO                       FILEVERSION a,b,c,d  PRODUCTVERSION a,b,c,d  FILEFLAGSMASK,
//     ... BEGIN BLOCK "StringFileInfo"  FILEFLAGS, FILEOS, FILETYPE, FILESUBTYPE numbers; then
//     BEGIN BLOCK "040904B0" BEGIN      BLOCK "name" BEGIN ... END and VALUE "key", "text" or
//     VALUE "FileVersion", "1.0" ...    VALUE "key", number, number (16-bit words)
//
// "{" and "}" may stand for BEGIN and END. Paths are relative to the script's folder.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace win_rc {

struct Resource {
  uint16_t type;
  uint16_t name;
  uint16_t language;
  std::string file;            // embedded from this file, when not empty
  uint32_t file_offset = 0;    // bytes of the file left out at its start
  uint32_t file_size = 0;      // bytes embedded
  std::vector<uint8_t> bytes;  // otherwise these bytes
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the script; `dependencies` receives every file it names.
std::vector<Resource> read_script(const std::string& path, std::vector<std::string>& dependencies);

}  // namespace win_rc
