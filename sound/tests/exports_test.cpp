// Both builds of the compression library loaded by name, side by side, and
// called through the ordinals the voice layer uses.
#include "win32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using InitFn = WORD (*)(HANDLE, SHORT, SHORT);
using CompressFn = WORD (*)(HANDLE, const SHORT*, DWORD, BYTE*, DWORD*);
using DecompressFn = WORD (*)(HANDLE, const BYTE*, DWORD, SHORT*, DWORD*);

// A procedure address as the function type it has.
template <typename Fn>
Fn proc(HMODULE m, LPCSTR name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

TEST(SoundExports, BothBuildsByOrdinal) {
  struct Case { const char* library; SHORT width; SHORT flag; DWORD coded; };
  const Case cases[] = {
      {"KOVSB95_ADPCM.DLL", 4, 0, 80},   // 160 samples, two codes a byte
      {"KOVSB95_ADPCM.DLL", 2, 0, 40},
      {"KOVSB95_GSM.DLL", 4, 0, 38},     // one framed GSM frame
      {"KOVSB95_GSM.DLL", 4, 1, 33},     // raw
  };
  for (const Case& c : cases) {
    HMODULE m = LoadLibrary(c.library);
    ASSERT_NE(m, 0u) << c.library;
    auto initc = proc<InitFn>(m, MAKEINTRESOURCE(2));
    auto initd = proc<InitFn>(m, MAKEINTRESOURCE(3));
    auto comp = proc<CompressFn>(m, MAKEINTRESOURCE(4));
    auto decomp = proc<DecompressFn>(m, MAKEINTRESOURCE(5));
    ASSERT_TRUE(initc && initd && comp && decomp) << c.library;
    EXPECT_EQ(comp, proc<CompressFn>(m, "SB_compress"));

    std::vector<SHORT> silence(160, 0);
    std::vector<BYTE> coded(128);
    DWORD n = 0;
    ASSERT_EQ(initc(0, c.width, c.flag), 0);
    ASSERT_EQ(comp(0, silence.data(), 320, coded.data(), &n), 0);
    EXPECT_EQ(n, c.coded) << c.library << " " << c.width << " " << c.flag;
    std::vector<SHORT> back(1024);
    DWORD m2 = 0;
    ASSERT_EQ(initd(0, c.width, c.flag), 0);
    ASSERT_EQ(decomp(0, coded.data(), n, back.data(), &m2), 0);
    EXPECT_EQ(m2, 320u) << c.library;
    FreeLibrary(m);
  }
}

}  // namespace
