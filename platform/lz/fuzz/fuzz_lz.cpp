// Fuzz target: arbitrary bytes as a packed file, expanded in memory (with a
// small limit) and through LZOpenFile/LZRead; and packed and expanded back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string name;
  if (name.empty()) {
    char tmpl[] = "/tmp/kovlz-fuzz-XXXXXX";
    name = std::string(mkdtemp(tmpl)) + "/F.BI_";
  }
  std::string in(reinterpret_cast<const char*>(data), size), out;
  kovplat::lz_unpack(in, &out, 1 << 20);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  OFSTRUCT of;
  INT h = LZOpenFile(name.c_str(), &of, OF_READ);
  if (h >= 0) {
    char buf[1000];
    long total = 0;
    for (INT n; (n = LZRead(h, buf, sizeof buf)) > 0 && total < (1 << 20);) total += n;
    LZClose(h);
  }
  std::string back;
  if (!kovplat::lz_unpack(kovplat::lz_pack(in), &back) || back != in) std::abort();
  return 0;
}
