// TBitmap of the component kit: a platform bitmap that reads BMP files of
// 1 to 32 bits per pixel and writes 1-bit BMP files, with a canvas (a memory
// device context holding the bitmap) and a settable size and colour depth.
#pragma once

#include "win32.h"

#include <string>

class TBitmap {
 public:
  TBitmap() = default;
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  HBITMAP Handle() const { return handle_; }
  // Takes the bitmap over (the old one is deleted).
  void SetHandle(HBITMAP h);
  // Gives the bitmap away; the object is empty afterwards.
  HBITMAP ReleaseHandle();
  int Width() const;
  int Height() const;
  bool Monochrome() const;
  // A new size or depth keeps what the bitmap shows (new parts white); an
  // empty bitmap is made (32 bits unless set monochrome first).
  void SetWidth(int w);
  void SetHeight(int h);
  void SetMonochrome(bool mono);
  // A memory device context holding the bitmap, made on first use and kept
  // while the bitmap lives.
  HDC Canvas();
  // Uncompressed BMP of 1, 4, 8, 16, 24 or 32 bits; false on a bad or
  // truncated file (the bitmap is then unchanged).
  bool LoadFromFile(const std::string& name);
  // A 1-bit BMP (palette black, white); colour pixels are white when their
  // brightness is above half.
  bool SaveToFile(const std::string& name) const;

 private:
  void Resize(int w, int h, bool mono);
  void Unselect();
  HBITMAP handle_ = 0;
  HDC dc_ = 0;
  HGDIOBJ oldBitmap_ = 0;
  bool wantMono_ = false;
};
