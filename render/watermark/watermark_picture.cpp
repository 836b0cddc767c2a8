/*
 * Keeps up to kMaxKeptPictures prepared watermark pictures in the render context and hands one out
 * for each call. acquire_watermark_picture identifies the file first and returns a kept picture
 * when the file, the use and the lightening all match. Otherwise it decodes and prepares a new
 * picture into the least recently used slot. kept_pictures makes the store on first use and owns
 * it through the context's release hook; the store also carries the colour renderer's tile memory.
 */
#include "watermark/watermark_picture.h"

#include <memory>
#include <new>


namespace gp = Gdiplus;

namespace {

// Its address, held as the context's release hook, also marks the context's picture as this store.
void release_pictures(void* pictures) { delete static_cast<WatermarkPictures*>(pictures); }

// The context's kept pictures, made on first use; null when memory runs out.
WatermarkPictures* kept_pictures(RipContext* context) {
  // Anything else held in the context, or a store under a different release hook, is released and
  // replaced by an empty store.
  if (context->watermarkPicture != nullptr && context->releaseWatermarkPicture == release_pictures)
    return static_cast<WatermarkPictures*>(context->watermarkPicture);
  release_watermark_picture(context);
  auto* kept = new (std::nothrow) WatermarkPictures;
  if (kept == nullptr) return nullptr;
  context->watermarkPicture = kept;
  context->releaseWatermarkPicture = release_pictures;
  return kept;
}

// Reads the picture and prepares it for `use`; false when any step fails.
bool prepare_picture(WatermarkPicture& p, LPCWSTR path, PictureUse use, BYTE lightening) {
  p.use = use;
  p.lightening = lightening;
  if (use == PictureUse::Mono) {
    if (!LoadWatermarkImage(path, p.mono)) return false;
    p.width = p.mono.pixels.Width, p.height = p.mono.pixels.Height;
    p.horizontalResolution = p.mono.horizontalResolution;
    p.verticalResolution = p.mono.verticalResolution;
    // Lightening works in place on the locked pixels; the header only gives their width and rows,
    // so the pixels per metre are 0.
    if (lightening != 0) {
      const BITMAPINFO header = mono_picture_header(p.mono.pixels, 0, 0);
      LightenDibPixels(header.bmiHeader, static_cast<BYTE*>(p.mono.pixels.Scan0), lightening);
    }
    return true;
  }
  if (gpx::GdipCreateBitmapFromFile(path, p.colour.out()) != gp::Ok || !p.colour) return false;
  gpx::GdipGetImageWidth(p.colour.get(), &p.width);
  gpx::GdipGetImageHeight(p.colour.get(), &p.height);
  gpx::GdipGetImageHorizontalResolution(p.colour.get(), &p.horizontalResolution);
  gpx::GdipGetImageVerticalResolution(p.colour.get(), &p.verticalResolution);
  if (lightening != 0) LightenImagePixels(p.colour.get(), lightening);
  // The marker fill comes after the lightening, so the marker decides the picture's final colour.
  if (use == PictureUse::ColourMarker) FillMarkerIndex(p.colour.get());
  return true;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
  return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow && sizeHigh == o.sizeHigh &&
         sizeLow == o.sizeLow && written.dwLowDateTime == o.written.dwLowDateTime &&
         written.dwHighDateTime == o.written.dwHighDateTime;
}

bool identify_file(LPCWSTR path, FileIdentity& identity) {
  if (path == nullptr) return false;
  // Full sharing lets the file open while others read, write or delete it; only its information is
  // read.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  if (!known) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.indexHigh = info.nFileIndexHigh, identity.indexLow = info.nFileIndexLow;
  identity.sizeHigh = info.nFileSizeHigh, identity.sizeLow = info.nFileSizeLow;
  identity.written = info.ftLastWriteTime;
  return true;
}

WatermarkPicture* acquire_watermark_picture(RipContext* context, LPCWSTR path, PictureUse use, BYTE lightening) {
  FileIdentity before;
  if (!identify_file(path, before)) return nullptr;
  WatermarkPictures* kept = kept_pictures(context);
  if (kept == nullptr) return nullptr;
  ++kept->uses;
  // The same picture, or else the slot to fill: the least recently used, an empty one (last use
  // 0) before any other.
  int slot = 0;
  for (int i = 0; i < kMaxKeptPictures; ++i) {
    const WatermarkPicture* p = kept->pictures[i].get();
    if (p != nullptr && p->reusable && p->file == before && p->use == use && p->lightening == lightening) {
      kept->lastUse[i] = kept->uses;
      return kept->pictures[i].get();
    }
    // The strict < keeps the lowest index on ties, and an empty slot (last use 0) beats any used
    // one: last uses {5, 0, 7, 0} pick slot 1.
    if (kept->lastUse[i] < kept->lastUse[slot]) slot = i;
  }
  // The slot is emptied before decoding, so a failed preparation leaves it empty and the old
  // picture gone.
  kept->pictures[slot].reset();
  kept->lastUse[slot] = 0;
  std::unique_ptr<WatermarkPicture> picture(new (std::nothrow) WatermarkPicture);
  if (picture == nullptr || !prepare_picture(*picture, path, use, lightening)) return nullptr;
  // A file replaced or rewritten while it was read is used for this band only.
  FileIdentity after;
  picture->file = before;
  // A picture whose file changed is still stored and returned, but it never matches a later call.
  picture->reusable = identify_file(path, after) && after == before;
  kept->pictures[slot] = std::move(picture);
  kept->lastUse[slot] = kept->uses;
  return kept->pictures[slot].get();
}

TileMemory* kept_tile_memory(RipContext* context) {
  // This goes through kept_pictures, so it also makes the store when none is held.
  WatermarkPictures* kept = kept_pictures(context);
  return kept != nullptr ? &kept->memory : nullptr;
}

BITMAPINFO mono_picture_header(const gp::BitmapData& px, LONG ppmX, LONG ppmY) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = LONG(px.Width);
  // A positive stride means Scan0 is the top row, so the height is negated for a top-down DIB:
  // Height 300 with Stride 900 gives biHeight -300.
  header.bmiHeader.biHeight = px.Stride > 0 && LONG(px.Height) > 0 ? -LONG(px.Height) : LONG(px.Height);
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = BI_RGB;
  header.bmiHeader.biXPelsPerMeter = ppmX;
  header.bmiHeader.biYPelsPerMeter = ppmY;
  return header;
}
