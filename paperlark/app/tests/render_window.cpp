// paperlark_render: draws one of Paperlark's windows headless, as the
// program shows it, and writes its client area as a PPM picture; the Xvfb
// test compares the window on the X display with it. Prints the client
// area's place in the window and its size: "dx dy width height".
#include "plk_forms.h"
#include "win32.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool write_client(HWND h, const char* path) {
  RECT rc;
  GetClientRect(h, &rc);
  const int w = rc.right, ht = rc.bottom;
  if (w <= 0 || ht <= 0) return false;
  HDC src = GetDC(h);
  HDC mem = CreateCompatibleDC(src);
  HBITMAP bmp = CreateCompatibleBitmap(src, w, ht);
  HGDIOBJ old = SelectObject(mem, bmp);
  const bool copied = BitBlt(mem, 0, 0, w, ht, src, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -ht;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> bits(static_cast<std::size_t>(w) * ht * 4);
  bool ok = false;
  if (copied && GetDIBits(mem, bmp, 0, static_cast<UINT>(ht), bits.data(), &bi, DIB_RGB_COLORS) == ht) {
    if (FILE* f = std::fopen(path, "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", w, ht);
      for (int i = 0; i < w * ht; ++i) {
        const unsigned char rgb[3] = {bits[4 * i + 2], bits[4 * i + 1], bits[4 * i]};
        std::fwrite(rgb, 1, 3, f);
      }
      ok = std::fclose(f) == 0;
    }
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(h, src);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  RECT wr;
  GetWindowRect(h, &wr);
  if (ok) std::printf("%ld %ld %d %d\n", static_cast<long>(origin.x - wr.left), static_cast<long>(origin.y - wr.top), w, ht);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "about") != 0) {
    std::fprintf(stderr, "usage: paperlark_render about <out.ppm>\n");
    return 2;
  }
  bool ok = false;
  SetModalHook([&](TForm& f) {
    Application().ProcessMessages();  // everything painted
    ok = write_client(f.Handle(), argv[2]);
    f.ModalResult = mrOk;
  });
  {
    TSplashform about(nullptr);
    about.ShowModal();
  }
  SetModalHook({});
  return ok ? 0 : 1;
}
