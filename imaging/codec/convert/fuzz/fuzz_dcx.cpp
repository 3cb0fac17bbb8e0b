// Fuzz target: arbitrary bytes as a DCX file; the first byte chooses the
// page (0-255, so pages outside the table are tried as well).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string dir;
  HULINFO ctx = fuzzconv::context(dir);
  const std::string in = dir + "/in.dcx", page = dir + "/page.001";
  if (!fuzzconv::writeFile(in, data + 1, size - 1)) return 0;
  CE_dcxtotiff(ctx, in.c_str(), static_cast<SHORT>(data[0]), page.c_str());
  std::remove(page.c_str());
  return 0;
}
