// Font files by family name, through fontconfig with the platform's own configuration file
// (platform/fonts/fonts.conf) and never the system's, so that a name resolves to the same face
// on every machine.
//
// The configuration file is looked for, first found wins:
//   1. the file named by the environment variable WINPLATFORM_FONTCONFIG (no fallback when it is
//      set: a wrong override fails rather than quietly resolving elsewhere);
//   2. share/winplatform/fonts/fonts.conf beside the folder of the engine library (the build
//      tree and an installation both have it there);
//   3. the source tree's platform/fonts/fonts.conf, whose path the build compiles in.
// FONTCONFIG_FILE is deliberately not honoured: it usually names the system's configuration.
#pragma once

#include <string>

namespace engine {

struct FontFile {
  std::string path;    // the font file
  int index = 0;       // face index within the file
  std::string family;  // the family fontconfig matched, as the font names it
};

// The configuration file the engine loaded on first use, or empty when none could be loaded.
std::string font_config_path();

// The configuration file the lookup above finds now, reading the environment afresh; empty
// when none is readable.
std::string locate_font_config();

// The best face for a family name, a weight (400 regular, 700 bold; 0 or less counts as
// 400, above 1000 as 1000) and a slant. A name
// that matches no family gives the default family, Liberation Sans. False when the
// configuration or its fonts cannot be loaded.
bool resolve_font(const std::u16string& family, int weight, bool italic, FontFile& out);

}  // namespace engine
