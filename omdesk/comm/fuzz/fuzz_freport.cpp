// Fuzz target: arbitrary bytes as the modem's receive buffer through the
// parser of Class 2 reports (+FDCS, +FDIS, +FPTS, +FHNG, +FCSI ...).
#include <cstdint>
#include <cstring>
#include <vector>

#include "c2send.h"
#include "cmport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HULINFO ctx = 0;
  if (!ctx) UL_open(&ctx);
  std::vector<char> buffer(CM_BUFSIZE, 0);
  const std::size_t n = size > CM_BUFSIZE ? CM_BUFSIZE : size;
  std::memcpy(buffer.data(), data, n);
  char* saved = CM_buffer;
  const SHORT where = CM_where;
  CM_buffer = buffer.data();
  CM_where = static_cast<SHORT>(n);
  char fields[8][C2_FIELDLEN];
  for (const char* name : {"FDCS", "FDIS", "FPTS", "FHNG", "FCSI", "FET"}) {
    SHORT count = 0;
    C2_parseresponse(ctx, name, 8, fields, &count);
    if (count < 0 || count > 8) __builtin_trap();
  }
  CM_buffer = saved;
  CM_where = where;
  return 0;
}
