// Fuzz target: arbitrary bytes as a .BMP file through UX_readDIB and, when
// it takes them, UX_drawDIB into a small window (nothing may be read past
// the file or the block).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kovux.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HULINFO ctx = 0;
  static std::string name;
  static HWND window = 0;
  if (!ctx) {
    setenv("KOV_HEADLESS", "1", 1);
    UL_open(&ctx);
    char tmpl[] = "/tmp/kovdib-fuzz-XXXXXX";
    name = std::string(mkdtemp(tmpl)) + "/IN.BMP";
    window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 64, 48, 0, 0, 0, nullptr);
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  HANDLE dib = 0;
  DWORD head = 0;
  if (UX_readDIB(ctx, 0, name.c_str(), &dib, &head) == 0) {
    HDC dc = GetDC(window);
    UX_drawDIB(window, dc, dib, head, 0, 0, 0, 0);
    UX_drawDIB(window, dc, dib, head, 2, 2, -20, 30);
    ReleaseDC(window, dc);
    UL_free(dib);
  }
  return 0;
}
