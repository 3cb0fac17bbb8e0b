// faxfont: writes Paperlark's fax font resource (49152 bytes) to a file.
//   faxfont out.bin
#include "faxfont.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: faxfont out.bin\n";
    return 2;
  }
  std::string res = faxfont::RenderFontResource();
  if (res.size() != faxfont::kResourceSize) {
    std::cerr << "faxfont: font resource has " << res.size() << " bytes\n";
    return 1;
  }
  std::ofstream o(argv[1], std::ios::binary);
  o.write(res.data(), static_cast<std::streamsize>(res.size()));
  return o ? 0 : 1;
}
