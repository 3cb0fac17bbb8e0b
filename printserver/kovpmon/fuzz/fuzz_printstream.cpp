// Fuzz target: arbitrary bytes as a spool file through the print stream
// reader and the page files it writes. A conversion that fails leaves no
// page; one that succeeds leaves exactly the pages it counts, each a page
// file the suite reads back.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kovfuzz.h"
#include "pmon.h"

// The progress box is left out: the window layer creates and paints it on
// every poll, which took nine tenths of a run without reading a byte of the
// stream (some ten conversions a second). These stand in for it as the
// reader sees it: it opens, and it is never cancelled.
KOV_EXPORT ULERROR UX_openkeyabort(HULINFO, const char*, const char*, HWND) { return 0; }
KOV_EXPORT ULERROR UX_keyabort(HULINFO, SHORT) { return 0; }
KOV_EXPORT ULERROR UX_updatemessage(HULINFO, SHORT, const void*, SHORT) { return 0; }

namespace {

HULINFO context(std::string& root) {
  static HULINFO ctx = 0;
  root = kovfuzz::install();
  if (!ctx) {
    UL_open(&ctx);
    UL_setenvpath(ctx);
  }
  return ctx;
}

// The page files of the conversion's base name in TEMP (host names).
std::vector<std::string> pages_in(const std::string& temp) {
  std::vector<std::string> names;
  DIR* d = opendir(temp.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, "W0000001.", 9) == 0) names.push_back(temp + "/" + e->d_name);
  closedir(d);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string root;
  HULINFO ctx = context(root);
  kovfuzz::put(root + "/SPOOL/S0000001.SPL", data, size);
  SHORT count = -1;
  const ULERROR rc = DAE_Convert(ctx, "C:\\ORMENTEL\\SPOOL\\S0000001.SPL", "C:\\ORMENTEL\\TEMP\\W0000001", &count);
  const std::vector<std::string> pages = pages_in(root + "/TEMP");
  if (rc ? count != 0 || !pages.empty() : count < 0 || static_cast<std::size_t>(count) != pages.size())
    __builtin_trap();
  for (const std::string& name : pages) {
    TIFFINFO info{};
    if (UL_gettiff(ctx, name.c_str(), &info, 0) != 0 || info.width != 1728 || info.length <= 0) __builtin_trap();
    unlink(name.c_str());
  }
  return 0;
}
