// kovart: the pieces of the build-time art generator (pictures drawn with
// the platform's GDI, palette reduction and BMP writing, derived faces).
#pragma once

#include "win32.h"

#include <string>
#include <vector>

namespace kovart {

// One drawn picture: its resource name, its size and the depth it is kept at.
struct Picture {
  std::string name;
  int width = 0, height = 0, bits = 8;
  void (*draw)(HDC dc, int w, int h);
};

const std::vector<Picture>& pictures();

// Writes a 32-bit bitmap as a 4- or 8-bit BMP file, each pixel mapped to the
// nearest colour of the fixed palette of that depth; false on a write error.
bool write_bmp(HBITMAP bmp, int w, int h, int bits, const std::string& path);

// The disabled face of a face's XPM text: the same pixels, the colours turned
// to the greys of a disabled button ("None" stays clear).
std::string disabled_face(const std::string& xpm);

// The id of the disabled face of a push button with id n.
inline int disabled_id(int n) { return n < 50 ? n + 50 : n + 1000; }

}  // namespace kovart
