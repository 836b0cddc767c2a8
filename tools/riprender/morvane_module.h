// MORVANE as the driver binds it: loaded by path, every entry point looked up by name. A
// drawing call the loaded module does not export stays null, so the renderer can say which
// script operations this module cannot draw yet instead of failing half-way down a page.
#pragma once

#include <string>

#include <morvane.h>
#include <win/winbase.h>

namespace riprender {

class MorvaneModule {
 public:
  MorvaneModule() = default;
  ~MorvaneModule();
  MorvaneModule(const MorvaneModule&) = delete;
  MorvaneModule& operator=(const MorvaneModule&) = delete;

  // False with `error` filled when the module cannot be loaded or lacks a lifecycle call.
  bool load(const std::string& path, std::string& error);

  decltype(&KoRipInit) init = nullptr;
  decltype(&KoRipReset) reset = nullptr;
  decltype(&KoRipNextBand) next_band = nullptr;
  decltype(&KoRipGetStatus) get_status = nullptr;
  decltype(&KoRipExit) exit = nullptr;
  decltype(&KoRipAlphaBlend) alpha_blend = nullptr;
  decltype(&KoRipPlgBlt) plg_blt = nullptr;
  decltype(&KoRipGradientFill) gradient_fill = nullptr;
  decltype(&KoRipBitBlt) bit_blt = nullptr;
  decltype(&KoRipCopyBits) copy_bits = nullptr;
  decltype(&KoRipStretchBlt) stretch_blt = nullptr;
  decltype(&KoRipStrokePath) stroke_path = nullptr;
  decltype(&KoRipFillPath) fill_path = nullptr;
  decltype(&KoRipStrokeAndFillPath) stroke_and_fill_path = nullptr;
  decltype(&KoRipTextOut) text_out = nullptr;
  decltype(&KoRipDrawDIBWaterMarkTxt) watermark_text = nullptr;
  decltype(&KoRipDrawDIBDateTimeTxt) date_line = nullptr;
  decltype(&KoRipDrawDIBWaterMarkBmp) watermark_bitmap = nullptr;

 private:
  template <typename Proc>
  Proc proc(const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
};

}  // namespace riprender
