// Fuzz target: arbitrary bytes as a table, its memo file and its index (the
// input split in three at two length bytes), opened, every record and memo
// read, the order walked.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xbase.h"

namespace {

std::string folder() {
  static std::string name;
  if (name.empty()) {
    char tmpl[] = "/tmp/kovxbase-fuzz-XXXXXX";
    name = mkdtemp(tmpl);
  }
  return name;
}

void put(const std::string& path, const std::uint8_t* p, std::size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(p, 1, n, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t a = std::min<std::size_t>(size - 4, (data[0] << 8 | data[1]) * 4u);
  std::size_t b = std::min<std::size_t>(size - 4 - a, (data[2] << 8 | data[3]) * 4u);
  const std::uint8_t* p = data + 4;
  const std::string dir = folder();
  put(dir + "/T.DBF", p, a);
  put(dir + "/T.DBT", p + a, b);
  put(dir + "/T.CDX", p + a + b, size - 4 - a - b);
  try {
    kovxbase::Table t(dir + "/T.DBF");
    for (std::uint32_t r : t.ordered()) {
      t.load(r);
      for (const kovxbase::Field& f : t.fields()) {
        try {
          if (f.type == 'M') t.memo(f);
          else t.get(f);
        } catch (const kovxbase::XbaseError&) {
        }
      }
    }
  } catch (const kovxbase::XbaseError&) {
  }
  return 0;
}
