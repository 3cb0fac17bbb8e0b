// Fuzz target: arbitrary bytes as a PCX file through the PCX importer, and
// the page it wrote back out as PCX.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string dir;
  HULINFO ctx = fuzzconv::context(dir);
  const std::string in = dir + "/in.pcx", page = dir + "/page.001", out = dir + "/out.pcx";
  if (!fuzzconv::writeFile(in, data, size)) return 0;
  if (CE_pcxtotiff(ctx, in.c_str(), page.c_str()) == 0) CE_tifftopcx(ctx, page.c_str(), out.c_str());
  std::remove(page.c_str());
  std::remove(out.c_str());
  return 0;
}
