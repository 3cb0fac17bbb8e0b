// Helpers of the indexed-file tests: a temporary folder, open handles, and
// the raw bytes of a file.
#pragma once

#include "ix_file.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ixtest {

inline std::vector<unsigned char> bytes_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Where the tests keep files that the interop reader checks afterwards:
// KOV_PBK_KEEP names a folder, else nothing is kept.
inline void keep(const std::string& path, const std::string& name) {
  const char* dir = std::getenv("KOV_PBK_KEEP");
  if (dir == nullptr || *dir == '\0') return;
  write_bytes(std::string(dir) + "/" + name, bytes_of(path));
}

struct Folder {
  kovtest::TempRoot root;
  std::string file(const std::string& name) const { return root.host(name); }
};

inline IXHANDLE fresh_handle() {
  IXHANDLE h;
  std::memset(&h, 0, sizeof h);
  return h;
}

}  // namespace ixtest
