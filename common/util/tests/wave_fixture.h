// Shared by the wave-file tests: a whole file read back with KOVUL's reader.
#pragma once

#include "kovul.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wavetest {

// Reads every sample of a wave file with our reader, piece bytes at a call.
inline std::string read_samples(HULINFO ctx, const char* name, WAVEFILE* wf, size_t piece) {
  EXPECT_EQ(UL_wfreadopen(ctx, name, wf), 0);
  std::string out;
  std::vector<char> buf(piece);
  for (;;) {
    DWORD n = 0;
    EXPECT_EQ(UL_wfreaddata(ctx, wf, buf.data(), static_cast<DWORD>(buf.size()), &n), 0);
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  UL_wfreadclose(ctx, wf);
  return out;
}

}  // namespace wavetest
