// Fuzz target: a page file of arbitrary bytes through the page reader
// (both images), the decoded-line reader, the coded-line reader, the page
// expander and the rotation, and the page check with the copy in the
// line's sense that every page queued from outside goes through.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kovce.h"

namespace {
HULINFO g_ctx = 0;
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_ctx) {
    UL_open(&g_ctx);
    char tmpl[] = "/tmp/kovce-fuzz-XXXXXX";
    g_dir = mkdtemp(tmpl);
  }
  std::string name = g_dir + "/page.001";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (WORD mode : {WORD(0), WORD(0x100)}) {
    TIFFFILE tf;
    TIFFINFO ti;
    if (UL_readtiffIFD(g_ctx, &tf, &ti, name.c_str(), mode) == 0) {
      std::vector<BYTE> buf(64);
      UL_readtiffdata(g_ctx, &tf, buf.data(), static_cast<DWORD>(buf.size()));
      UL_closetiff(g_ctx, &tf);
    }
  }
  TIFFINFO ti;
  if (CE_initgetline(g_ctx, name.c_str(), &ti) == 0) {
    std::vector<BYTE> line(600), half(300);
    int lines = ti.length < 0 ? 0 : ti.length > 3000 ? 3000 : ti.length;
    for (int y = 0; y < lines + 2; ++y) {
      if (CE_getline(g_ctx, 0, line.data(), 600, y % 3 == 0 ? 1 : y % 3 == 1 ? 3 : 5)) break;
      if (CE_softexpandscale(g_ctx, half.data(), 16, 8, 0)) break;
    }
    CE_closegetline(g_ctx, 0);
  }
  CLINEINFO ci;
  if (CE_clineopen(g_ctx, &ci, name.c_str()) == 0) {
    std::vector<BYTE> out(CE_CLINEBUF);
    for (int guard = 0; guard < 5000; ++guard) {
      SHORT len = 0, end = 0;
      if (CE_clineread(g_ctx, &ci, out.data(), &len, &end) || end) break;
      SHORT bad = 0;
      CE_recvdecodeline(g_ctx, out.data(), len, 4, 1728, &bad);
    }
    CE_clineclose(g_ctx, &ci);
  }
  std::string raw = g_dir + "/raw.tif";
  CE_expandfile(g_ctx, name.c_str(), raw.c_str());
  std::remove(raw.c_str());
  SHORT pages = 0, bad = 0;
  if (CE_checkpages(g_ctx, name.c_str(), &pages, &bad) == 0) {
    std::string copy = g_dir + "/copy.001";
    CE_writepage(g_ctx, name.c_str(), 1, copy.c_str());
    std::remove(copy.c_str());
  }
  std::string turned = g_dir + "/turned.001";
  CE_rotate(g_ctx, name.c_str(), turned.c_str(), 2, 2);
  std::remove(turned.c_str());
  return 0;
}
