// Fuzz target: arbitrary bytes as the fax queue and as the voice log through
// the counts, the reads by position, the hand-out of due jobs and the log
// scans. (Clean-ups are left out: they delete the files a record names.)
#include <cstring>

#include "fuzz_install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string root;
  HULINFO ctx = vqfuzz::install(root);
  vqfuzz::put(root + "/SEND/KOVFAX.QUE", data, size);
  vqfuzz::put(root + "/RECEIVE/VOICE.LOG", data, size);
  LONG count = 0;
  FQ_queuegetnumber(ctx, 0, &count);
  QUEUEREC rec;
  for (LONG n = 0; n < 40; ++n) FQ_queuesearchbypos(ctx, n, &rec);
  SHORT found = 1;
  for (int guard = 0; guard < 40 && found; ++guard) FQ_boardqueuegetnext(ctx, &rec, 1, 0, &found);
  VLOGREC v;
  for (LONG n = 0; n < 40; ++n) VQ_findrecord(ctx, 0, n, &v);
  LOGFIND find;
  std::memset(&find, 0, sizeof find);
  found = 0;
  VQ_vlogfindfirst(ctx, 0, &find, &v, &found);
  for (int guard = 0; guard < 40 && found; ++guard) VQ_vlogfindnext(ctx, 0, &find, &v, &found);
  LOGLIST list;
  if (VQ_findallopen(ctx, 0, &list, 0) == 0) VQ_findallclose(ctx, &list);
  return 0;
}
