// Fuzz target: arbitrary bytes as a wave file through the header read and
// the sample reader (positioning included).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kovul.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The context and file name last for the whole process; each input overwrites the same file.
  static HULINFO ctx = 0;
  static std::string name;
  if (!ctx) {
    UL_open(&ctx);
    char tmpl[] = "/tmp/kovwave-fuzz-XXXXXX";
    name = std::string(mkdtemp(tmpl)) + "/IN.WAV";
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  WAVEFILE wf{};
  // The result is ignored, so the open below is tried even with a header this call rejects.
  UL_wfreadheader(ctx, name.c_str(), &wf);
  if (UL_wfreadopen(ctx, name.c_str(), &wf) == 0) {
    std::vector<std::uint8_t> buf(512);
    DWORD got = 0;
    // At most 64 reads of 512 bytes, 32768 in all, so one input cannot keep the loop running.
    for (int guard = 0; guard < 64; ++guard) {
      if (UL_wfreaddata(ctx, &wf, buf.data(), static_cast<DWORD>(buf.size()), &got) || got == 0) break;
    }
    LONG pos = 0;
    UL_wfchangefilepos(ctx, &wf, 0, 1, &pos);
    UL_wfreaddata(ctx, &wf, buf.data(), 7, &got);
    UL_wfreadclose(ctx, &wf);
  }
  return 0;
}
