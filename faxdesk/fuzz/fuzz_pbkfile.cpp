// libFuzzer target: a phone book file of any bytes is opened and walked
// through every index both ways, each record read through the phone book
// table. Nothing may crash or hang; every failure is a code.
#include "ix_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string scratch() {
  static const std::string path = "/tmp/fuzz_pbk_" + std::to_string(getpid()) + ".pbk";
  return path;
}

void walk(IXHANDLE* h, SHORT index, BYTE* buf) {
  int steps = 0;
  for (SHORT rc = IX_first(h, index, buf, 1024); rc == 0 && steps < 100000; rc = IX_next(h, index, buf, 1024))
    steps++;
  for (SHORT rc = IX_last(h, index, buf, 1024); rc == 0 && steps < 200000; rc = IX_previous(h, index, buf, 1024))
    steps++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(scratch().c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char name[31], group[31], text[661];
  IXFIELDDESC fields[4] = {{'S', 'S', 'D', 31, 1, name},
                           {'S', 'S', 'D', 31, 2, group},
                           {'S', 'N', 'N', 661, 0, text},
                           {'E', 0, 0, 0, 0, nullptr}};
  static BYTE recbuf[800];
  static BYTE buf[1024];
  IXHANDLE h;
  std::memset(&h, 0, sizeof h);
  if (IX_recopen(&h, scratch().c_str(), recbuf, 736) == 0) {
    for (SHORT index : {1, 2, 18, 19}) walk(&h, index, buf);
    int steps = 0;
    for (SHORT rc = IX_recmove(&h, 1, 3); rc == 0 && steps < 100000; rc = IX_recmove(&h, 1, 1), steps++)
      IX_recread(&h, fields);
    IX_recclose(&h);
  }
  IX_cachefree();
  return 0;
}
