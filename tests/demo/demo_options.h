// The options of the demonstrations (omdeskdemo, kovdemo) and their checks.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace demo {

// The options of the demonstrations. --speed is the line's time factor: the
// simulated line runs that many times faster than real time.
struct Options {
  std::string speed = "4";
  std::string out;
  bool keep = false;
  bool help = false;
};

constexpr double kMinSpeed = 0.1, kMaxSpeed = 64;

// Reads the options (keep: whether --keep is one); false with the reason
// in *error on a usage error.
inline bool parse_options(int argc, char** argv, bool keep, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--speed" || a == "--out") {
      if (i + 1 >= argc) {
        *error = a + " wants a value";
        return false;
      }
      std::string v = argv[++i];
      if (a == "--out") {
        o->out = v;
        continue;
      }
      char* end = nullptr;
      errno = 0;
      double d = v.empty() ? 0 : std::strtod(v.c_str(), &end);
      if (v.empty() || *end != 0 || errno != 0 || !std::isfinite(d) || d < kMinSpeed || d > kMaxSpeed) {
        *error = "--speed wants a number from 0.1 to 64 (the line's time factor), not \"" + v + "\"";
        return false;
      }
      o->speed = v;
    } else if (a == "--keep" && keep) {
      o->keep = true;
    } else {
      *error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace demo
