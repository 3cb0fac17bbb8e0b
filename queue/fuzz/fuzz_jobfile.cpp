// Fuzz target: arbitrary bytes as a job file through the sender's full read
// (with the text pages counted) and the submission summary.
#include <cstring>

#include "fuzz_install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string root;
  HULINFO ctx = vqfuzz::install(root);
  vqfuzz::put(root + "/SEND/JOB.BCH", data, size);
  BATCHINFO info;
  if (FQ_batchinforead(ctx, "SEND\\JOB.BCH", &info, 0) == 0) {
    if (info.count < 0 || info.count > 100) __builtin_trap();
    FQ_batchinfoclose(ctx, &info);
  }
  QUEUEREC rec;
  std::memset(&rec, 0, sizeof rec);
  std::strcpy(rec.jobfile, "SEND\\JOB.BCH");
  if (FQ_getinfofrombatch(ctx, &rec) == 0 && (rec.totalpages < 0 || rec.doccount < 0))
    __builtin_trap();
  return 0;
}
