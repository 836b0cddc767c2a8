#include "platform/engine/font_config.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace engine {

namespace {

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The folder of the shared object that holds this function.
std::string library_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&library_folder), &info) || !info.dli_fname) return {};
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(info.dli_fname, ec);
  return ec ? std::string{} : p.parent_path().string();
}

std::string find_config() {
  if (const char* env = std::getenv("WINPLATFORM_FONTCONFIG"); env && *env) return readable(env) ? env : "";
  if (std::string lib = library_folder(); !lib.empty()) {
    std::string beside = lib + "/../share/winplatform/fonts/fonts.conf";
    if (readable(beside)) return beside;
  }
#ifdef WINPLATFORM_FONTS_DIR
  std::string source = std::string(WINPLATFORM_FONTS_DIR) + "/fonts.conf";
  if (readable(source)) return source;
#endif
  return {};
}

// The process's one configuration, built on first use and kept until exit. fontconfig's own
// current configuration (the system's) is never initialised or consulted.
struct Config {
  std::mutex mutex;
  std::string path;
  FcConfig* config = nullptr;

  Config() {
    path = find_config();
    if (path.empty()) return;
    FcConfig* c = FcConfigCreate();
    if (!c) return;
    if (!FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) || !add_fonts(c)) {
      FcConfigDestroy(c);
      return;
    }
    config = c;
  }

  // The fonts of the configuration's folders, file by file in name order. fontconfig's own
  // folder scan would also try to write a cache beside them (and complain on standard error
  // when it cannot); scanning the files directly writes nothing. Subfolders are not entered.
  static bool add_fonts(FcConfig* c) {
    FcStrList* dirs = FcConfigGetFontDirs(c);
    if (!dirs) return false;
    std::vector<std::string> files;
    while (FcChar8* dir = FcStrListNext(dirs)) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(reinterpret_cast<const char*>(dir), ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
    }
    FcStrListDone(dirs);
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(f.c_str()));
    return true;
  }
};

Config& config() {
  static Config c;
  return c;
}

}  // namespace

std::string font_config_path() { return config().config ? config().path : std::string{}; }

bool resolve_font(const std::string& family, int weight, bool italic, FontFile& out) {
  Config& c = config();
  if (!c.config) return false;
  std::lock_guard lock(c.mutex);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  bool ok = false;
  if (FcConfigSubstitute(c.config, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(c.config, pattern, &result);
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      out.path = reinterpret_cast<const char*>(file);
      out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
      out.family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
                       ? reinterpret_cast<const char*>(name) : "";
      ok = true;
    }
    if (match) FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return ok;
}

}  // namespace engine
