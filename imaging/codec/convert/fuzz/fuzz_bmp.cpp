// Fuzz target: arbitrary bytes as a BMP file through the BMP importer, and
// the page it wrote back out as BMP.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string dir;
  HULINFO ctx = fuzzconv::context(dir);
  const std::string in = dir + "/in.bmp", page = dir + "/page.001", out = dir + "/out.bmp";
  if (!fuzzconv::writeFile(in, data, size)) return 0;
  if (CE_bmptotiff(ctx, in.c_str(), page.c_str()) == 0) CE_tifftobmp(ctx, page.c_str(), out.c_str());
  std::remove(page.c_str());
  std::remove(out.c_str());
  return 0;
}
