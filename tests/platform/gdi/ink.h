// Ink on a grey test bitmap: which pixels are dark, their bounding box, and a picture of them
// for a person to look at.
#pragma once

#include "gdi_fixture.h"

#include <win/wingdi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// An 8-bit grey bitmap, top-down, cleared to white.
class GreyCanvas : public TestDib {
 public:
  GreyCanvas(int width, int height) : TestDib(width, -height, 8, grey_table(8)), width_(width), height_(height) {
    RECT all{0, 0, width, height};
    FillRect(dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  int width() const { return width_; }
  int height() const { return height_; }
  bool ink(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_ && pixel(x, y) < 128; }
  int ink_count() const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += ink(x, y);
    return n;
  }
  // The ink's bounding box, right and bottom exclusive; all zero when there is none.
  RECT ink_box() const {
    RECT r{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (ink(x, y)) r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
    return r.right < 0 ? RECT{0, 0, 0, 0} : r;
  }
  // Writes the bitmap as a PGM file (for looking at; convert it to PNG to view).
  void save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P5\n%d %d\n255\n", width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) std::fputc(int(pixel(x, y)), f);
    std::fclose(f);
  }

 private:
  int width_, height_;
};

// A font handle for the test's lifetime.
class TestFont {
 public:
  TestFont(LONG height, LONG escapement = 0, const char16_t* face = u"Arial", LONG weight = FW_NORMAL) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = weight;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    font_ = CreateFontIndirectW(&lf);
  }
  ~TestFont() { DeleteObject(font_); }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_;
};

// Selects a font into a device context for a scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selected() { SelectObject(dc_, previous_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
