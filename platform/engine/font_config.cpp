#include "platform/engine/font_config.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/text/unicode.h"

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

}  // namespace

std::string locate_font_config() {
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

namespace {

// The process's one configuration, built on first use and kept until exit. fontconfig's own
// current configuration (the system's) is never initialised or consulted.
struct Config {
  std::mutex mutex;
  std::string path;
  FcConfig* config = nullptr;

  Config() {
    path = locate_font_config();
    if (path.empty()) return;
    FcConfig* c = FcConfigCreate();
    if (!c) return;
    if (!FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) || !add_fonts(c, path)) {
      FcConfigDestroy(c);
      return;
    }
    config = c;
  }

  // Released at exit: fontconfig keeps the parts of its patterns and character sets as offsets
  // from one another, which a leak checker cannot follow, so a configuration still alive at
  // exit reads as leaked.
  ~Config() {
    if (config) FcConfigDestroy(config);
  }

  // The fonts of the configuration's folders and of the configuration file's own folder, file
  // by file in name order. fontconfig's own folder scan would also try to write a cache beside
  // them (and complain on standard error when it cannot); adding the files one by one writes
  // nothing. Subfolders are not entered.
  static bool add_fonts(FcConfig* c, const std::string& config_file) {
    FcStrList* list = FcConfigGetFontDirs(c);
    if (!list) return false;
    std::vector<std::string> dirs{std::filesystem::path(config_file).parent_path().string()};
    while (FcChar8* dir = FcStrListNext(list)) dirs.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
    }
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

bool resolve_font(const std::u16string& family, int weight, bool italic, FontFile& out) {
  Config& c = config();
  if (!c.config) return false;
  std::lock_guard lock(c.mutex);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  // The one place a family name leaves UTF-16: fontconfig takes UTF-8.
  const std::string utf8_family = platform::text::utf16_to_utf8(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8_family.c_str()));
  // Weight 0 (or less) asks for no particular weight: regular, as the platform's fonts take it.
  int w = weight <= 0 ? 400 : std::min(weight, 1000);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(w));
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
