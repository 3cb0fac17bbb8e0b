// kovart: the disabled face of a push button, made from its face by turning
// every colour of the XPM's colour table into a grey of the disabled look.
#include "kovart.h"

#include <cstdlib>
#include <sstream>

namespace kovart {
namespace {

// "#RRGGBB" as a grey of the disabled look: dark parts become the shadow
// grey, light parts the highlight white.
std::string grey_of(const std::string& hex) {
  long v = std::strtol(hex.c_str() + 1, nullptr, 16);
  int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF), b = static_cast<int>(v & 0xFF);
  int lum = (r * 30 + g * 59 + b * 11) / 100;
  return lum < 160 ? "#808080" : "#FFFFFF";
}

}  // namespace

std::string disabled_face(const std::string& xpm) {
  std::istringstream in(xpm);
  std::string out, line;
  int colours = -1, seen = 0;  // colour lines still to come after the values line
  while (std::getline(in, line)) {
    size_t q = line.find('"');
    if (q != std::string::npos && colours < 0) {
      std::istringstream vals(line.substr(q + 1));
      int w = 0, h = 0;
      vals >> w >> h >> colours;
    } else if (q != std::string::npos && seen < colours) {
      ++seen;
      size_t hash = line.find(" c #");
      if (hash != std::string::npos) line = line.substr(0, hash + 3) + grey_of(line.substr(hash + 3, 7)) + line.substr(hash + 10);
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace kovart
