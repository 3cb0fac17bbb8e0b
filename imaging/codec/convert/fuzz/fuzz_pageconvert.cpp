// Fuzz target: arbitrary bytes as a fax page file through the page-to-PCX
// and page-to-BMP conversions.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string dir;
  HULINFO ctx = fuzzconv::context(dir);
  const std::string page = dir + "/in.001", pcx = dir + "/out.pcx", bmp = dir + "/out.bmp";
  if (!fuzzconv::writeFile(page, data, size)) return 0;
  CE_tifftopcx(ctx, page.c_str(), pcx.c_str());
  CE_tifftobmp(ctx, page.c_str(), bmp.c_str());
  std::remove(pcx.c_str());
  std::remove(bmp.c_str());
  return 0;
}
