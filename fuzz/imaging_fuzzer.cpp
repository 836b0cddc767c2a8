// Picture files from outside bytes, one reader per target (chosen when building): the reader
// must decode or refuse, and a decoded picture must convert whole to 32-bit ARGB and to the
// 8-bit view without touching memory outside its pixels.
#include <cstdint>
#include <vector>

#include "platform/imaging/decoders.h"

namespace pi = platform::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pi::DecodeLimits limits;
  limits.max_pixels = uint64_t(1) << 22;  // enough for every seed, small enough for the fuzzer's memory
  pi::Decoded picture;
  if (IMAGING_FUZZ_READER(data, size, limits, picture) != Gdiplus::Ok) return 0;
  pi::PixelView from{picture.pixels.get(), picture.stride, picture.format, &picture.palette};
  std::vector<uint32_t> argb(size_t(picture.width) * picture.height);
  pi::PixelView to{reinterpret_cast<uint8_t*>(argb.data()), int32_t(picture.width * 4), PixelFormat32bppARGB, nullptr};
  pi::copy_pixels(from, 0, 0, to, 0, 0, picture.width, picture.height);
  pi::Palette grey = pi::grey_ramp(8);
  std::vector<uint8_t> view(size_t(pi::default_stride(picture.width, PixelFormat8bppIndexed)) * picture.height);
  pi::PixelView index{view.data(), pi::default_stride(picture.width, PixelFormat8bppIndexed), PixelFormat8bppIndexed, &grey};
  pi::copy_pixels(from, 0, 0, index, 0, 0, picture.width, picture.height);
  return 0;
}
