// kovlz: packs a file into the SZDD layout of a disk set, or expands one.
//   kovlz <in> <out>      pack (the packed name's last letter is stored)
//   kovlz -x <in> <out>   expand (a plain file is copied as it is)
// Paths are host paths. Exit code 0, or 1 with a message on stderr.
#include "lz/lz.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool read_file(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
  bool expand = argc == 4 && std::strcmp(argv[1], "-x") == 0;
  if (argc != 3 && !expand) {
    std::cerr << "usage: kovlz [-x] <in> <out>\n";
    return 1;
  }
  std::string in = argv[argc - 2], out = argv[argc - 1], data, result;
  if (!read_file(in, &data)) {
    std::cerr << "kovlz: cannot read " << in << "\n";
    return 1;
  }
  if (expand) {
    if (!kovplat::lz_unpack(data, &result)) {
      std::cerr << "kovlz: " << in << " is a damaged packed file\n";
      return 1;
    }
  } else {
    // The last letter of the name, which a packed name "FILE.EX_" leaves out.
    std::string base = in.substr(in.find_last_of('/') + 1);
    char last = base.find('.') != std::string::npos ? base.back() : 0;
    result = kovplat::lz_pack(data, last);
  }
  if (!write_file(out, result)) {
    std::cerr << "kovlz: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
