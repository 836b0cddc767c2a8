#include "watermark/watermark_picture.h"

#include <cstring>
#include <new>

#include "watermark/watermark_geometry.h"

namespace gp = Gdiplus;

namespace {

void ReleasePicture(void* picture) { delete static_cast<WatermarkPicture*>(picture); }

// Reads the picture and prepares it for `use`; false when any step fails.
bool Prepare(WatermarkPicture& p, LPCWSTR path, PictureUse use, BYTE lightening) {
  p.use = use;
  p.lightening = lightening;
  if (use == PictureUse::Mono) {
    if (!LoadWatermarkImage(path, p.mono)) return false;
    p.width = p.mono.pixels.Width, p.height = p.mono.pixels.Height;
    p.horizontalResolution = p.mono.horizontalResolution;
    p.verticalResolution = p.mono.verticalResolution;
    if (lightening != 0) {
      const BITMAPINFO header = MonoPictureHeader(p.mono.pixels, 0, 0);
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
  if (use == PictureUse::ColourMarker) FillMarkerIndex(p.colour.get());
  return true;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
  return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow && sizeHigh == o.sizeHigh &&
         sizeLow == o.sizeLow && written.dwLowDateTime == o.written.dwLowDateTime &&
         written.dwHighDateTime == o.written.dwHighDateTime;
}

bool IdentifyFile(LPCWSTR path, FileIdentity& identity) {
  if (path == nullptr) return false;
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

WatermarkPicture* AcquireWatermarkPicture(RipContext* context, LPCWSTR path, PictureUse use, BYTE lightening) {
  FileIdentity before;
  if (!IdentifyFile(path, before)) return nullptr;
  if (context->watermarkPicture != nullptr && context->releaseWatermarkPicture == ReleasePicture) {
    auto* kept = static_cast<WatermarkPicture*>(context->watermarkPicture);
    if (kept->reusable && kept->file == before && kept->use == use && kept->lightening == lightening) return kept;
  }
  ReleaseWatermarkPicture(context);
  auto* picture = new (std::nothrow) WatermarkPicture;
  if (picture == nullptr) return nullptr;
  if (!Prepare(*picture, path, use, lightening)) {
    delete picture;
    return nullptr;
  }
  // A file replaced or rewritten while it was read is used for this band only.
  FileIdentity after;
  picture->file = before;
  picture->reusable = IdentifyFile(path, after) && after == before;
  context->watermarkPicture = picture;
  context->releaseWatermarkPicture = ReleasePicture;
  return picture;
}

BITMAPINFO MonoPictureHeader(const gp::BitmapData& px, LONG ppmX, LONG ppmY) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = LONG(px.Width);
  header.bmiHeader.biHeight = px.Stride > 0 && LONG(px.Height) > 0 ? -LONG(px.Height) : LONG(px.Height);
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = BI_RGB;
  header.bmiHeader.biXPelsPerMeter = ppmX;
  header.bmiHeader.biYPelsPerMeter = ppmY;
  return header;
}
