// Fuzz target: arbitrary bytes as an INI file through every profile read at
// small and large buffer sizes (exact-size buffers, so that any write past
// one is caught), then a write and a section removal.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "win32.h"

namespace {

std::string ini_name() {
  static std::string name;
  if (name.empty()) {
    char tmpl[] = "/tmp/kovini-fuzz-XXXXXX";
    name = std::string(mkdtemp(tmpl)) + "/F.INI";
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = ini_name();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const char* file = name.c_str();
  for (DWORD n : {1u, 2u, 3u, 4u, 5u, 7u, 16u, 300u}) {
    std::vector<char> buf(n);
    GetPrivateProfileSectionNames(buf.data(), n, file);
    GetPrivateProfileSection("S", buf.data(), n, file);
    GetPrivateProfileString("S", nullptr, "", buf.data(), n, file);
    GetPrivateProfileString("S", "k", "default", buf.data(), n, file);
  }
  // The first section found and its first key, read by name.
  std::vector<char> names(300), keys(300), value(80);
  GetPrivateProfileSectionNames(names.data(), 300, file);
  GetPrivateProfileString(names.data(), nullptr, "", keys.data(), 300, file);
  GetPrivateProfileString(names.data(), keys.data(), "", value.data(), 80, file);
  GetPrivateProfileInt(names.data(), keys.data(), 7, file);
  WritePrivateProfileString(names.data(), "NEW", "value", file);
  WritePrivateProfileString("S", nullptr, nullptr, file);
  return 0;
}
