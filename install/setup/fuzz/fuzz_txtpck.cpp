// Fuzz target: arbitrary bytes as setup's pack of voice texts, unpacked into
// a folder of a temporary installation root; nothing may be written outside
// that folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/kovpck-fuzz-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("KOV_ROOT", root.c_str(), 1);
    std::system(("mkdir -p " + root + "/c/PKG " + root + "/c/T/S").c_str());
  }
  FILE* f = std::fopen((root + "/c/PKG/txt.pck").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  inst::SetupState s;
  inst::INS_open(&s.ctx);
  inst::INS_unpackfile(&s, "C:\\PKG\\txt.pck", "C:\\T\\S");
  inst::INS_close(s.ctx);
  // Only txt.pck in PKG and nothing but S in T.
  for (const char* dir : {"/c/PKG", "/c/T"}) {
    DIR* d = opendir((root + dir).c_str());
    int n = 0;
    while (dirent* e = d ? readdir(d) : nullptr) {
      if (e->d_name[0] != '.') ++n;
    }
    if (d) closedir(d);
    if (n != 1) std::abort();
  }
  // Empty the target folder for the next run.
  std::string target = root + "/c/T/S";
  if (DIR* d = opendir(target.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') unlink((target + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  return 0;
}
