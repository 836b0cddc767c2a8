/*
 * Loads the raster module by path and resolves its entry points by exported name into the public
 * function pointers. All five lifecycle calls must resolve or the load fails. The drawing calls
 * are looked up afterwards and stay null when absent, so callers must check them before use.
 */
#include "morvane_module.h"

#include "platform/text/unicode.h"

namespace riprender {

bool MorvaneModule::load(const std::string& path, std::string& error) {
  module_ = LoadLibraryW(platform::text::utf8_to_utf16(path).c_str());
  if (!module_) {
    error = "cannot load the raster module " + path;
    return false;
  }
  init = proc<decltype(init)>("KoRipInit");
  reset = proc<decltype(reset)>("KoRipReset");
  next_band = proc<decltype(next_band)>("KoRipNextBand");
  get_status = proc<decltype(get_status)>("KoRipGetStatus");
  exit = proc<decltype(exit)>("KoRipExit");
  // On this failure module_ stays loaded and the destructor frees it.
  if (!init || !reset || !next_band || !get_status || !exit) {
    error = "the raster module " + path + " lacks its lifecycle calls";
    return false;
  }
  alpha_blend = proc<decltype(alpha_blend)>("KoRipAlphaBlend");
  plg_blt = proc<decltype(plg_blt)>("KoRipPlgBlt");
  gradient_fill = proc<decltype(gradient_fill)>("KoRipGradientFill");
  bit_blt = proc<decltype(bit_blt)>("KoRipBitBlt");
  copy_bits = proc<decltype(copy_bits)>("KoRipCopyBits");
  stretch_blt = proc<decltype(stretch_blt)>("KoRipStretchBlt");
  stroke_path = proc<decltype(stroke_path)>("KoRipStrokePath");
  fill_path = proc<decltype(fill_path)>("KoRipFillPath");
  stroke_and_fill_path = proc<decltype(stroke_and_fill_path)>("KoRipStrokeAndFillPath");
  text_out = proc<decltype(text_out)>("KoRipTextOut");
  watermark_text = proc<decltype(watermark_text)>("KoRipDrawDIBWaterMarkTxt");
  date_line = proc<decltype(date_line)>("KoRipDrawDIBDateTimeTxt");
  watermark_bitmap = proc<decltype(watermark_bitmap)>("KoRipDrawDIBWaterMarkBmp");
  return true;
}

// This also runs when load failed part-way, releasing a library that loaded but lacked a lifecycle
// call.
MorvaneModule::~MorvaneModule() {
  if (module_) FreeLibrary(module_);
}

}  // namespace riprender
